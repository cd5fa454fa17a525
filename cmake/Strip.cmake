# Release binaries ship without symbols or debug information. What a debugger needs stays in the
# build folder, in debug/<file>.debug, which the stripped file names (.gnu_debuglink), so gdb finds
# it beside the binary or through `symbol-file`. The dynamic symbols (a module's exports) stay.
function(hv_strip_release target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    return()
  endif()
  set(debug_dir ${CMAKE_BINARY_DIR}/debug)
  set(debug_file ${debug_dir}/$<TARGET_FILE_NAME:${target}>.debug)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${debug_dir}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
    COMMAND ${CMAKE_STRIP} --strip-all $<TARGET_FILE:${target}>
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${debug_file} $<TARGET_FILE:${target}>
    COMMENT "Stripping $<TARGET_FILE_NAME:${target}> (debug information: ${debug_file})"
    VERBATIM)
endfunction()
