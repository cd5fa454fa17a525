# Fails unless the module's dynamic symbol table defines exactly the module's entry points.
# Usage: cmake -DNM=<nm> -DMODULE=<module.so> -P CheckExports.cmake
set(expected ExitDll GetPluginFactory InitDll ModuleEntry ModuleExit)

execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}: ${errors}")
endif()

# Lines read "<address> <type> <name>[@version]".
string(REPLACE "\n" ";" lines "${listing}")
set(exported)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^@ ]+)")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT exported)

if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "${MODULE} exports [${exported}], expected [${expected}]")
endif()
message(STATUS "Exported: ${exported}")
