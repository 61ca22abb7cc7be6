# The module runs no x87 code: no x87 instruction, and no MMX one (MMX
# shares the x87 registers), anywhere in its code, helpers linked from
# libgcc included. With RESULT_LOAD_IN set (32-bit Windows) the one
# exception is required: a single FLD m80 in that function, the export's
# load of its result onto the x87 stack.
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${MODULE}
    OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -d failed on ${MODULE}")
endif()

string(REPLACE ";" "," dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")
set(function "")
set(functions "")
set(result_loads 0)
set(offending "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ <([^>]+)>:$")
        set(function "${CMAKE_MATCH_1}")
        list(APPEND functions "${function}")
    elseif(line MATCHES "^ *[0-9a-f]+:\t(.*)$")
        set(instruction "${CMAKE_MATCH_1}")
        if(instruction MATCHES "^(f[a-z0-9]*|wait|emms)( |$)"
           OR instruction MATCHES "%st|%mm[0-7]")
            if(DEFINED RESULT_LOAD_IN AND function MATCHES "^${RESULT_LOAD_IN}(@[0-9]+)?$"
               AND instruction MATCHES "^fldt ")
                math(EXPR result_loads "${result_loads} + 1")
            else()
                list(APPEND offending "${function}: ${instruction}")
            endif()
        endif()
    endif()
endforeach()

list(LENGTH functions function_count)
if(function_count EQUAL 0)
    message(FATAL_ERROR "no code found in ${MODULE}")
endif()
if(offending)
    list(JOIN offending "\n  " offending)
    message(FATAL_ERROR "x87 or MMX instructions in ${MODULE}:\n  ${offending}")
endif()
if(DEFINED RESULT_LOAD_IN AND NOT result_loads EQUAL 1)
    message(FATAL_ERROR
        "expected one FLD m80 in ${RESULT_LOAD_IN}, found ${result_loads}")
endif()
list(FILTER functions EXCLUDE REGEX "kelvara")
list(JOIN functions " " others)
message(STATUS "${function_count} functions without x87 code "
    "(${result_loads} result load); besides the library's: ${others}")
