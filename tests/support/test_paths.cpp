/*
 * Turns the folder macros given at compile time into linkable constants.
 */
#include "support/test_paths.h"

const char* const kTestFixturesFolder = QUOLVENDER_FIXTURES_FOLDER;
const char* const kTestDataFolder = QUOLVENDER_DATA_FOLDER;
const char* const kTestProgramFolder = QUOLVENDER_PROGRAM_FOLDER_PATH;
