# The system's libraries of windows, graphics, text, the shell and COM are loaded at their first
# call, not as a process starts: the decoder process (the programs started again) calls none of
# them for the kinds it decodes itself, and the console program none for a page of HTML; each
# process that loaded them at its start would pay for it (some 35 ms under Wine, more where the
# display is reached). kromatex_system_libraries links them so.
set(KROMATEX_DELAYED_DLLS user32 gdi32 shell32 ole32 oleaut32 usp10 comctl32 comdlg32 windowscodecs)
add_library(kromatex_system_libraries INTERFACE)
if(MSVC)
    target_link_libraries(kromatex_system_libraries INTERFACE ${KROMATEX_DELAYED_DLLS} delayimp)
    foreach(dll IN LISTS KROMATEX_DELAYED_DLLS)
        target_link_options(kromatex_system_libraries INTERFACE /DELAYLOAD:${dll}.dll)
    endforeach()
    return()
endif()
# MinGW: for each, a library of delayed imports that dlltool makes from the functions its import
# library names.
find_program(KROMATEX_DLLTOOL NAMES x86_64-w64-mingw32-dlltool dlltool REQUIRED)
find_program(KROMATEX_NM NAMES x86_64-w64-mingw32-nm nm REQUIRED)
set(delayed ${CMAKE_BINARY_DIR}/delayed-imports)
file(MAKE_DIRECTORY ${delayed})
foreach(dll IN LISTS KROMATEX_DELAYED_DLLS)
    find_library(KROMATEX_IMPORTS_${dll} NAMES lib${dll}.a REQUIRED)
    set(library ${delayed}/lib${dll}-delayed.a)
    if(NOT EXISTS ${library} OR KROMATEX_IMPORTS_${dll} IS_NEWER_THAN ${library})
        execute_process(COMMAND ${KROMATEX_NM} ${KROMATEX_IMPORTS_${dll}}
                        OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
        string(REGEX MATCHALL "I __imp_[A-Za-z0-9_@?$]+" imports "${symbols}")
        list(TRANSFORM imports REPLACE "^I __imp_" "")
        list(REMOVE_DUPLICATES imports)
        list(JOIN imports "\n" names)
        file(WRITE ${delayed}/${dll}.def "LIBRARY ${dll}.dll\nEXPORTS\n${names}\n")
        execute_process(COMMAND ${KROMATEX_DLLTOOL} --input-def ${delayed}/${dll}.def
                                --dllname ${dll}.dll --output-delaylib ${library}
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    target_link_libraries(kromatex_system_libraries INTERFACE ${library})
endforeach()
target_link_libraries(kromatex_system_libraries INTERFACE delayimp)
