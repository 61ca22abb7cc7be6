# README holds each of FILES verbatim, so that what a host copies from it is
# what the client tests ran.
file(READ ${README} readme)
foreach(path IN LISTS FILES)
    file(READ ${path} text)
    string(FIND "${readme}" "${text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${README} does not hold ${path} as it stands")
    endif()
endforeach()
