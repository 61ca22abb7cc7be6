# Compiler and linker settings of the library targets, in one place.

set(KELVARA_WARNINGS -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
    set(KELVARA_X86_32 ON)
else()
    set(KELVARA_X86_32 OFF)
endif()

# Results must be plain IEEE double arithmetic, the same on every build:
# no contraction into fused multiply-add, SSE2 rather than x87 on 32-bit x86.
# Tests that compile the library's inline arithmetic use the same flags.
function(kelvara_float_flags target)
    target_compile_options(${target} PRIVATE -ffp-contract=off)
    if(KELVARA_X86_32)
        target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
    endif()
endfunction()

# The shipped module's own code on 32-bit x86 is built without the x87 unit:
# the compiler then emits no x87 instruction at all and returns doubles in
# SSE or integer registers instead of st(0), so a call runs no x87 code but
# the export's load of its result (src/boundary/export.cpp). Such code must
# not call functions built otherwise that return floating-point values.
# __CRT__NO_INLINE drops MinGW's inline x87 versions of fabs and friends
# from math.h; the compiler's own builtins (SSE2) take their place. Nor may
# it convert between 64-bit integers and doubles: that calls libgcc helpers
# built with x87 code (the module_no_x87 test names them).
function(kelvara_module_code_flags target)
    if(KELVARA_X86_32)
        target_compile_options(${target} PRIVATE -mno-80387)
        target_compile_definitions(${target} PRIVATE __CRT__NO_INLINE)
    endif()
endfunction()

# The kernel files: their lane kernels are thousands of unrolled
# compare-exchanges in large straight-line functions. Instrumented by the
# sanitizers they take many minutes to compile, so the sanitizer build
# compiles them plain, and quickly (-O1, no debug information): there they
# only serve the instrumented code around them. Their own accesses are
# checked by the guard-page test (tests/guard_pages_test.cpp) for every
# kernel set, and by memcheck for the sets valgrind runs (not AVX-512);
# their results by the tests' bit-for-bit comparisons in every preset.
# Their networks for the largest windows are built at compile time in more
# steps than clang's default limit allows.
function(kelvara_lane_kernel_flags)
    if(KELVARA_SANITIZE)
        set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS
            -fno-sanitize=all -O1 -g0)
    endif()
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -fconstexpr-steps=268435456)
    endif()
endfunction()

function(kelvara_library_flags target)
    kelvara_float_flags(${target})
    target_compile_options(${target} PRIVATE ${KELVARA_WARNINGS}
        -fno-exceptions -fno-rtti)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    if(WIN32)
        # No C runtime in the module: keep the compiler from emitting calls
        # to memcpy and friends and from needing unwind tables.
        target_compile_options(${target} PRIVATE
            -fno-tree-loop-distribute-patterns -fno-asynchronous-unwind-tables)
    endif()
endfunction()

# How the shared module is linked and what it exports. On Windows the
# import library is Kelvara.lib, an MSVC-style (short import) library made by
# llvm-dlltool from the module's .def; MinGW links it as well (-lKelvara).
# It replaces the linker's own import library, which on 32-bit Windows would
# name the undecorated symbol where the header's callers want
# _repeatedMedian@20.
function(kelvara_module_settings target)
    if(WIN32)
        if(CMAKE_SIZEOF_VOID_P EQUAL 4)
            set(entry _kelvaraLoadEntry@12)
            set(KELVARA_STDCALL_SUFFIX @20)
            set(KELVARA_DLLTOOL_MACHINE i386)
            set(KELVARA_DLLTOOL_KILL_AT "-k ")
        else()
            set(entry kelvaraLoadEntry)
            set(KELVARA_STDCALL_SUFFIX "")
            set(KELVARA_DLLTOOL_MACHINE i386:x86-64)
            set(KELVARA_DLLTOOL_KILL_AT "")
        endif()
        set(def ${PROJECT_BINARY_DIR}/Kelvara.def)
        configure_file(${PROJECT_SOURCE_DIR}/src/boundary/kelvara.def.in ${def} @ONLY)
        target_sources(${target} PRIVATE
            ${PROJECT_SOURCE_DIR}/src/boundary/load_entry.cpp ${def})
        enable_language(RC)
        configure_file(${PROJECT_SOURCE_DIR}/src/boundary/kelvara.rc.in
            ${PROJECT_BINARY_DIR}/kelvara.rc @ONLY)
        target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/kelvara.rc)
        set_target_properties(${target} PROPERTIES
            PREFIX "" OUTPUT_NAME Kelvara IMPORT_PREFIX "" IMPORT_SUFFIX .lib)
        # Our own load entry, the process heap through KERNEL32, libgcc for
        # the compiler's helpers: the module imports KERNEL32.dll alone.
        target_link_options(${target} PRIVATE
            -nostdlib -Wl,-e,${entry} -Wl,--kill-at)
        target_link_libraries(${target} PRIVATE kernel32 gcc)
        find_program(KELVARA_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)
        string(STRIP "${KELVARA_DLLTOOL_KILL_AT}" kill_at)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${KELVARA_DLLTOOL} -m ${KELVARA_DLLTOOL_MACHINE} ${kill_at}
                -d ${def} -l $<TARGET_LINKER_FILE:${target}>
            COMMENT "Import library $<TARGET_LINKER_FILE_NAME:${target}>"
            VERBATIM)
    else()
        set_target_properties(${target} PROPERTIES
            OUTPUT_NAME kelvara
            VERSION ${PROJECT_VERSION}
            SOVERSION ${PROJECT_VERSION_MAJOR}
            LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/boundary/kelvara.map)
        target_link_options(${target} PRIVATE
            -Wl,--version-script=${PROJECT_SOURCE_DIR}/src/boundary/kelvara.map
            -Wl,-z,relro -Wl,-z,now)
        if(NOT KELVARA_SANITIZE)
            target_link_options(${target} PRIVATE -Wl,--no-undefined)
        endif()
    endif()
endfunction()

# AddressSanitizer and UndefinedBehaviorSanitizer for every target of a
# native build (KELVARA_SANITIZE); any finding aborts the test that
# triggered it.
if(KELVARA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# A program that loads the built module at run time, as a host does. It
# learns the module's path as KELVARA_HOST_MODULE. On Windows it carries its
# runtime (no MinGW DLLs beside it) and sits next to Kelvara.dll, where
# LoadLibrary finds it as it would for a host.
function(kelvara_host_program target)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include)
    target_compile_options(${target} PRIVATE ${KELVARA_WARNINGS})
    add_dependencies(${target} kelvara)
    if(WIN32)
        target_compile_definitions(${target} PRIVATE
            KELVARA_HOST_MODULE="$<TARGET_FILE_NAME:kelvara>")
        target_link_options(${target} PRIVATE -static)
        set_target_properties(${target} PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:kelvara>)
    else()
        target_compile_definitions(${target} PRIVATE
            KELVARA_HOST_MODULE="$<TARGET_FILE:kelvara>")
        target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
    endif()
endfunction()
