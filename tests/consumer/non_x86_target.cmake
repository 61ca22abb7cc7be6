# Configuring Kelvara for a processor other than x86 fails with a message
# that says so (the host compiler stands in for a cross compiler).
set(toolchain ${WORK}/aarch64.cmake)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${toolchain} "set(CMAKE_SYSTEM_NAME Linux)\nset(CMAKE_SYSTEM_PROCESSOR aarch64)\nset(CMAKE_CXX_COMPILER ${CXX})\n")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build
    -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DKELVARA_BUILD_TESTS=OFF -DKELVARA_BUILD_EXAMPLES=OFF
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE stderr)
if(status EQUAL 0 OR NOT stderr MATCHES "Kelvara builds for x86 and x86-64 only; this build[ \n]+targets 'aarch64'")
    message(FATAL_ERROR "configure for aarch64: status ${status}, said: ${stderr}")
endif()
message(STATUS "refused: ${stderr}")
