# Shared build settings: warnings for our own code, sanitizers, static Windows links.

# Our own targets build with warnings as errors; third-party code does not.
function(kivo_warnings target)
  # Layout tables rely on designated initializers leaving the rest at defaults.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
endfunction()

if(WIN32)
  set(KIVO_WIN32 ON)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  # No MinGW DLL may be needed beside the programs.
  add_link_options(-static -static-libgcc -static-libstdc++)
else()
  set(KIVO_WIN32 OFF)
  if(KIVO_FUZZ)
    # Coverage feedback from all our code, not only from each fuzz target's own file.
    add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  elseif(KIVO_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

# A portable library: built in both configurations, never includes <windows.h>.
function(kivo_portable_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  kivo_warnings(${name})
  target_link_libraries(kivo_portable INTERFACE ${name})
endfunction()

# A native GoogleTest program under tests/native.
function(kivo_native_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE kivo_portable GTest::gtest_main GTest::gmock)
  kivo_warnings(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KIVO_TEST_OUTPUT_DIR})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endfunction()

# A libFuzzer target under tests/fuzz; built only with -DKIVO_FUZZ=ON and clang.
function(kivo_fuzz_target name)
  if(KIVO_FUZZ)
    add_executable(${name} ${ARGN})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE kivo_portable)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endif()
endfunction()

# The program's resources (manifest, version, icon, pictures) for a Windows target.
function(kivo_program_resources target)
  set(rc ${PROJECT_SOURCE_DIR}/resources/kivo.rc)
  target_sources(${target} PRIVATE ${rc})
  # windres reports only the headers it includes, not the files it embeds.
  set(embedded kivo.manifest pictures/kivo.ico pictures/banner.bmp pictures/preview.bmp)
  list(TRANSFORM embedded PREPEND ${PROJECT_SOURCE_DIR}/resources/)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${embedded}")
endfunction()

# A shipped Windows program without its debug information, which goes to <program>.debug
# beside it (found by debuggers through the program's debug link). MinGW puts the DWARF
# sections inside the image, and Wine reads an image whose sections are not page-aligned
# into private memory whole: every megabyte of them is a megabyte of working set.
function(kivo_split_debug_info target)
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "kivo_split_debug_info: no objcopy for ${target}")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}>
            $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-debug
            --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
