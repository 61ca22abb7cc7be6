# No aligned move of a 32- or 64-byte vector register to or from memory in
# MODULE. On Windows the stack is aligned to 16 bytes at most (4 where a
# 32-bit host calls), and such a move of a spilled register or of a local
# faults wherever its slot is not aligned to the register's size. The
# compiler for Windows spills with unaligned moves and aligns wide locals
# by hand; this checks that the module's code, the AVX and AVX-512 kernels
# above all, keeps to that.
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${MODULE}
    OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -d failed on ${MODULE}")
endif()

string(REGEX MATCHALL "\tvmov[a-z0-9]+ [^\n]*%[yz]mm[^\n]*" wide_moves "${dump}")
list(LENGTH wide_moves wide_count)
if(wide_count EQUAL 0)
    message(FATAL_ERROR "no move of a 32- or 64-byte register in ${MODULE}: "
        "the kernels are missing")
endif()
set(offending ${wide_moves})
list(FILTER offending INCLUDE REGEX "\tvmov(apd|aps|dqa|dqa32|dqa64|ntpd|ntps|ntdq) .*\\(")
if(offending)
    list(LENGTH offending offending_count)
    list(SUBLIST offending 0 10 shown)
    list(JOIN shown "\n " shown)
    message(FATAL_ERROR "${offending_count} aligned moves of wide registers "
        "to or from memory in ${MODULE}, for example:\n ${shown}")
endif()
message(STATUS "${wide_count} moves of 32- or 64-byte registers, none aligned to memory")
