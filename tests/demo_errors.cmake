# The demo reads a series file as written or refuses it, naming the line and
# writing nothing; it never charts a number read otherwise than meant.
set(svg ${WORK}/chart.svg)
set(script ${CMAKE_CURRENT_LIST_DIR}/../scripts/demo)
set(bundled ${CMAKE_CURRENT_LIST_DIR}/../examples/data/prices.csv)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(ASCII 239 187 191 utf8_mark)
string(ASCII 255 254 utf16_mark)

function(run_demo)
    file(REMOVE ${svg})
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status
        OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
    set(status ${status} PARENT_SCOPE)
    set(stdout "${stdout}" PARENT_SCOPE)
    set(stderr "${stderr}" PARENT_SCOPE)
endfunction()

function(expect_failure exit message)
    run_demo(${DEMO} ${ARGN})
    if(NOT status EQUAL exit OR NOT stderr MATCHES "${message}")
        message(FATAL_ERROR "demo ${ARGN}: status ${status}, said: ${stderr}")
    endif()
    if(EXISTS ${svg})
        message(FATAL_ERROR "demo ${ARGN} wrote ${svg} despite the error")
    endif()
endfunction()

# A fixture the demo must refuse with the message (a regular expression).
function(expect_refusal name text message)
    file(WRITE ${WORK}/${name} "${text}")
    expect_failure(1 "^${WORK}/${name}${message}" 2 ${WORK}/${name} ${svg})
endfunction()

# A fixture the demo must read: stdout matches the expression, a chart is written.
function(expect_reading name text expected)
    file(WRITE ${WORK}/${name} "${text}")
    run_demo(${DEMO} 2 ${WORK}/${name} ${svg})
    if(NOT status EQUAL 0 OR NOT stdout MATCHES "${expected}" OR NOT EXISTS ${svg})
        message(FATAL_ERROR "demo on ${name}: status ${status}, said: ${stdout}${stderr}")
    endif()
    set(stdout "${stdout}" PARENT_SCOPE)
endfunction()

#              fixture          text                                                  message
expect_refusal(letters.csv      "day,close\n0,1.5\n1,abc\n"                           ":3: 'abc' is not a number")
expect_refusal(hex.csv          "close\n0x10\n"                                       ":2: '0x10' is not a number")
expect_refusal(infinite.csv     "close\n1.5\ninf\n"                                   ":3: 'inf' is not a number")
expect_refusal(huge.csv         "close\n1e999\n"                                      ":2: '1e999' is beyond the range")
expect_refusal(empty-value.csv  "day,close\nd0,1.5\nd1,\n"                            ":3: the last field is empty")
expect_refusal(open-quote.csv   "day,close\nd0,\"1.5\n"                               ":2: a double quote is not closed")
expect_refusal(blank-inside.csv "close\n1\n2\n\n3\n4\n5\n6\n"                         ":4: blank line before the last value")
expect_refusal(blank-first.csv  "\nclose\n1\n2\n3\n4\n5\n6\n"                         ":1: blank line before the last value")
expect_refusal(commas.csv       "day,close\nd0,99,53\nd1,100\n"                       ":2: 3 fields where line 1 has 2: a decimal comma\\?")
expect_refusal(comma-column.csv "99,53\n99,05\n99,60\n"                               ":2: '05' has a leading zero")
expect_refusal(quoted-comma.csv "day,close\nd0,\"99,53\"\n"                           ":2: '99,53' holds a comma")
expect_refusal(mixed-marks.csv  "day;close\nd0;99,53\nd1;1.234\n"                     ":3: '1.234' has '.' where line 2 has ','")
expect_refusal(grouping.csv     "day;close\nd0;1.234,50\n"                            ":2: '1.234,50' has both '.' and ','")
expect_refusal(mixed-fields.csv "day;close\nd0;1.5\nd1,1.6\n"                         ":3: 1 field where line 1 has 2")
expect_refusal(utf16.csv        "${utf16_mark}1.5\n"                                  ": UTF-16 text")

#              fixture          text                                                  what is read
expect_reading(semicolons.csv   "day;close\nd0;99,53\nd1;99,6\nd2;99,7\nd3;99,8\nd4;100,02\nd5;100,25\n"
    "6 values on lines 2 to 7.*'day;close'.*by ';', decimal mark ','.*\n +5 +100\\.25 ")
expect_reading(tabs.csv         "day\tclose\nd0\t1,5\nd1\t2\nd2\t2,5\nd3\t3\nd4\t3,5\nd5\t4,25\n"
    "6 values on lines 2 to 7.*by tabs, decimal mark ','.*\n +5 +4\\.25 ")
expect_reading(mark-no-header.csv "${utf8_mark}99.5\n99.6\n99.7\n99.8\n99.9\n100.0\n"
    "6 values on lines 1 to 6,.*\n +5 +100\\.00 ")
expect_reading(quoted.csv       "day,close\nd0,\"100.0\"\nd1, 100.5 \nd2,\" 101 \"\nd3,\t102\nd4,\"103\"\nd5, \"104.5\"\n"
    "6 values on lines 2 to 7.*\n +3 +102\\.00 .*\n +5 +104\\.50 ")
expect_reading(crlf-end.csv     "close\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n\r\n\n  \n"
    "6 values on lines 2 to 7")
expect_reading(just-enough.csv  "day,close\n0,1\n1,2\n2,3\n3,4\n4,5\n5,6\n"
    "6 values.*\n +5 +6\\.00 ")

# Arguments: a window below 2 or not a number, options, too many.
expect_failure(2 "window size must be a whole number from 2, got '1'\nusage: kelvara_demo" 1)
expect_failure(2 "window size must be a whole number from 2, got '12x'" 12x)
expect_failure(2 "unknown option '--window'\nusage: kelvara_demo" --window 8)
expect_failure(2 "too many arguments\nusage: kelvara_demo" 8 a.csv b.svg c)
expect_failure(1 "cannot open '${WORK}/missing.csv'" 16 ${WORK}/missing.csv ${svg})
file(WRITE ${WORK}/short.csv "day,close\n0,1\n1,2\n2,3\n3,4\n4,5\n5,6\n6,7\n")
expect_failure(1 "holds 7 values; a window of 7 needs at least 8" 7 ${WORK}/short.csv ${svg})

foreach(command "${DEMO}" "sh;${script}")
    run_demo(${command} --help)
    if(NOT status EQUAL 0 OR NOT stdout MATCHES "^usage: .*Index i is the" OR EXISTS ${svg})
        message(FATAL_ERROR "${command} --help: status ${status}, said: ${stdout}${stderr}")
    endif()
endforeach()

# The bundled series: the table runs to the newest value and explains the
# marked rows; a smooth series has none, and no such note.
run_demo(${DEMO} 64 ${bundled} ${svg})
if(NOT status EQUAL 0 OR NOT stdout MATCHES "\n +2999 [^\n]*\n\nRows marked \\*")
    message(FATAL_ERROR "demo on the bundled series: status ${status}, said: ${stdout}")
endif()
expect_reading(smooth.csv "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n" "\n +11 +12\\.00 ")
if(stdout MATCHES "Rows marked")
    message(FATAL_ERROR "demo on a smooth series notes marked rows: ${stdout}")
endif()
