# Test sources compiled several of one folder to a unit: the headers they share
# are read, and the inline code they share is generated, once per unit rather
# than once per file, which is most of what a sanitized test object costs.
#
# The sources of a unit share one anonymous namespace, so two of them go
# together only where neither mentions a name the other declares at file scope
# (a clash would not compile, or could quietly pick another overload), and
# both open the same namespaces with `using namespace`. A unit includes every
# header its sources include before the first of them, so no header's code sees
# a name a source declares. The sources are read when CMake runs, and they are
# its dependencies: an edit that brings a clash regroups the units at the next
# build.
#
# Each unit includes its files by their path under tests/ (or as their sources
# name system headers), so no unit carries where the checkout sits.

# Declarations start at column 0; a line starting with one of these does not
# declare a name of its own here.
set(_UNITY_NOT_A_DECLARATION
  "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|TYPED_TEST_SUITE|INSTANTIATE_[A-Z_]*|REGISTER_[A-Z_]*|namespace|using namespace|return|template|extern|static_assert|friend|public|private|protected|case|default|else|if|for|while|do|switch|goto|break|continue)([^A-Za-z0-9_]|$)")
set(_UNITY_NAME "[A-Za-z_][A-Za-z0-9_]*")

# Reads `source` (of `folder` under tests/) into lists in the caller:
# <prefix>_defs (the names it declares at file scope), <prefix>_words (every
# name it mentions), <prefix>_uses (the namespaces it opens with `using
# namespace`) and <prefix>_includes (its #include lines, a header beside it
# named by its path under tests/).
function(_unity_scan source folder prefix)
  set(defs "")
  set(includes "")
  set(alone FALSE)
  file(STRINGS "${source}" lines REGEX "^[A-Za-z_#]")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#include +\"([^\"]+)\"")
      set(header "${CMAKE_MATCH_1}")
      if(NOT folder STREQUAL "" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${header}")
        cmake_path(SET header NORMALIZE "${folder}/${header}")
      endif()
      list(APPEND includes "#include \"${header}\"")
    elseif(line MATCHES "^#include +<[^>]+>")
      list(APPEND includes "${CMAKE_MATCH_0}")
    elseif(line MATCHES "^# *define +(${_UNITY_NAME})")
      # A macro reaches every source after it.
      list(APPEND defs "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^#")
    elseif(line MATCHES "^([^/\"]*[^A-Za-z0-9_])?operator *[^A-Za-z0-9_ ]")
      # An operator is used without being named: nothing shows a clash.
      set(alone TRUE)
    elseif(line MATCHES "^using +[A-Za-z0-9_:]*::(${_UNITY_NAME}) *;")
      list(APPEND defs "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^(MATCHER|ACTION)[A-Z0-9_]*\\((${_UNITY_NAME})")
      list(APPEND defs "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^(struct|class|union|enum)( class| struct)? +(${_UNITY_NAME})")
      list(APPEND defs "${CMAKE_MATCH_3}")
    elseif(line MATCHES "^using +(${_UNITY_NAME}) *=")
      list(APPEND defs "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^typedef .*[^A-Za-z0-9_](${_UNITY_NAME}) *;?$")
      list(APPEND defs "${CMAKE_MATCH_1}")
    elseif(line MATCHES "${_UNITY_NOT_A_DECLARATION}" OR line MATCHES "^[A-Z0-9_]+ *\\(")
      # Tests and other macros, control flow, and names declared elsewhere.
    elseif(line MATCHES "^(${_UNITY_NAME}) *\\(")
      # A function whose return type is on the line before.
      list(APPEND defs "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([^(=[{;]*[^A-Za-z0-9_:(=[{;])(${_UNITY_NAME}) *([(=[{;]|$)")
      # The name before the first bracket, brace, '=' or ';' (a name after
      # `::` belongs to a class), and those of further declarators of the line:
      # `kUs = 1000, kMs = 1000 * kUs;`.
      list(APPEND defs "${CMAKE_MATCH_2}")
      string(REGEX MATCHALL ", *${_UNITY_NAME} *=[^=]" more "${line}")
      foreach(m IN LISTS more)
        string(REGEX REPLACE "^, *(${_UNITY_NAME}).*" "\\1" m "${m}")
        list(APPEND defs "${m}")
      endforeach()
    endif()
  endforeach()
  file(READ "${source}" text)
  string(REGEX MATCHALL "${_UNITY_NAME}" words "${text}")
  string(REGEX MATCHALL "\nusing namespace +[A-Za-z0-9_:]+" uses "\n${text}")
  list(TRANSFORM uses REPLACE "^\nusing namespace +" "")
  foreach(kind defs words uses)
    list(REMOVE_ITEM ${kind} operator)
    list(REMOVE_DUPLICATES ${kind})
    list(SORT ${kind})
    set(${prefix}_${kind} "${${kind}}" PARENT_SCOPE)
  endforeach()
  set(${prefix}_includes "${includes}" PARENT_SCOPE)
  set(${prefix}_alone ${alone} PARENT_SCOPE)
endfunction()

# True in `out` when a name of `names` is among `list` (both ;-lists of names).
function(_unity_meet names list out)
  set(${out} FALSE PARENT_SCOPE)
  if(names STREQUAL "" OR list STREQUAL "")
    return()
  endif()
  list(JOIN names "|" alternatives)
  if(";${list};" MATCHES ";(${alternatives});")
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# A unit takes at most this many sources and about this much source text: a
# larger one would leave the cores idle at the end of a build, and make an edit
# rebuild more.
set(QUOLVENDER_UNITY_FILES 8 CACHE STRING "Test sources of a unit at most")
set(QUOLVENDER_UNITY_BYTES 120000 CACHE STRING "Source text of a unit at most, in bytes")

# Adds the sources (absolute paths under this folder) to `target` in units of
# one folder each. A source with compile options of its own stays alone.
function(quolvender_unity_sources target)
  set(max_files ${QUOLVENDER_UNITY_FILES})
  set(max_bytes ${QUOLVENDER_UNITY_BYTES})
  set(sources ${ARGN})
  list(SORT sources)
  set(unit_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_units")
  set(units "")
  set(folders "")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative "${CMAKE_CURRENT_SOURCE_DIR}" "${source}")
    get_filename_component(folder "${relative}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" folder_id)
    if(NOT folder_id IN_LIST folders)
      list(APPEND folders "${folder_id}")
      set(count_${folder_id} 0)
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    get_source_file_property(own_options "${source}" COMPILE_OPTIONS)
    if(own_options)
      target_sources(${target} PRIVATE "${source}")
      continue()
    endif()
    _unity_scan("${source}" "${folder}" src)
    if(src_alone)
      target_sources(${target} PRIVATE "${source}")
      continue()
    endif()
    file(SIZE "${source}" bytes)
    # First fit among this folder's units.
    set(placed "")
    math(EXPR last "${count_${folder_id}} - 1")
    if(last GREATER_EQUAL 0)
      foreach(i RANGE ${last})
        set(u ${folder_id}_${i})
        list(LENGTH ${u}_files files)
        math(EXPR total "${${u}_bytes} + ${bytes}")
        if(files GREATER_EQUAL max_files OR total GREATER max_bytes OR NOT "${${u}_uses}" STREQUAL "${src_uses}")
          continue()
        endif()
        _unity_meet("${src_defs}" "${${u}_words}" clash)
        if(NOT clash)
          _unity_meet("${${u}_defs}" "${src_words}" clash)
        endif()
        if(NOT clash)
          set(placed ${u})
          break()
        endif()
      endforeach()
    endif()
    if(NOT placed)
      set(placed ${folder_id}_${count_${folder_id}})
      math(EXPR count_${folder_id} "${count_${folder_id}} + 1")
      list(APPEND units ${placed})
      set(${placed}_files "")
      set(${placed}_bytes 0)
      set(${placed}_uses "${src_uses}")
      foreach(kind defs words includes)
        set(${placed}_${kind} "")
      endforeach()
    endif()
    list(APPEND ${placed}_files "${relative}")
    math(EXPR ${placed}_bytes "${${placed}_bytes} + ${bytes}")
    foreach(kind defs words includes)
      list(APPEND ${placed}_${kind} ${src_${kind}})
    endforeach()
  endforeach()

  set(unit_sources "")
  foreach(u IN LISTS units)
    list(LENGTH ${u}_files files)
    if(files EQUAL 1)
      # A unit of one is the source itself.
      list(APPEND unit_sources "${CMAKE_CURRENT_SOURCE_DIR}/${${u}_files}")
      continue()
    endif()
    set(content "// Made by CMake (tests/unity.cmake): these test sources compile as one unit.\n")
    list(REMOVE_DUPLICATES ${u}_includes)
    foreach(line IN LISTS ${u}_includes)
      string(APPEND content "${line}\n")
    endforeach()
    foreach(f IN LISTS ${u}_files)
      string(APPEND content "#include \"${f}\"\n")
    endforeach()
    # Written only when it changes: a new CMake run rebuilds no unit it leaves alone.
    file(CONFIGURE OUTPUT "${unit_dir}/${u}.cpp" CONTENT "${content}" @ONLY)
    list(APPEND unit_sources "${unit_dir}/${u}.cpp")
  endforeach()
  target_sources(${target} PRIVATE ${unit_sources})
endfunction()
