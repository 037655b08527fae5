# Run by cpack after it has made the package (CPACK_POST_BUILD_SCRIPTS): a
# package that depends on a sanitizer runtime came from a sanitizer build and is
# deleted, and cpack fails.
foreach(deb ${CPACK_PACKAGE_FILES})
  execute_process(COMMAND dpkg-deb --field ${deb} Depends
                  OUTPUT_VARIABLE depends RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    file(REMOVE ${deb})
    message(FATAL_ERROR "cannot read the Depends of ${deb}")
  endif()
  if(depends MATCHES "lib(asan|ubsan|tsan|lsan)")
    file(REMOVE ${deb})
    message(FATAL_ERROR "the package depends on a sanitizer runtime (${CMAKE_MATCH_0}): "
                        "package a build configured with -DKIVO_SANITIZE=OFF. Depends: ${depends}")
  endif()
endforeach()
