// Where this checkout's fixtures and data, and the build's program folder, are.
// Only test_paths.cpp is compiled with the folders, so no other test object
// depends on where the checkout sits (and a second checkout reuses the objects
// of the first from the compiler cache). Every test source gets this header
// from the build (-include, or with the precompiled headers).
#pragma once

extern const char* const kTestFixturesFolder;
extern const char* const kTestDataFolder;
extern const char* const kTestProgramFolder;

#define QUOLVENDER_FIXTURES kTestFixturesFolder
#define QUOLVENDER_DATA kTestDataFolder
#define QUOLVENDER_PROGRAM_FOLDER kTestProgramFolder
