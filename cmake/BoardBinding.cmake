# Binds a program to the board library by name (-lzorix), so that another libzorix.so can replace
# ours without a rebuild. In the build tree the library is found beside the executable; installed,
# in the private folder lib/scanbench/, never on the system's library path. RUNPATH (not RPATH)
# keeps LD_LIBRARY_PATH ahead of both.
set(SCANBENCH_PRIVATE_LIBDIR lib/scanbench)

function(scanbench_bind_board target)
    target_link_libraries(${target} PRIVATE zorix)
    set_target_properties(${target} PROPERTIES
        SKIP_BUILD_RPATH FALSE
        BUILD_WITH_INSTALL_RPATH FALSE
        BUILD_RPATH_USE_ORIGIN ON
        BUILD_RPATH "\$ORIGIN"
        INSTALL_RPATH "\$ORIGIN/../${SCANBENCH_PRIVATE_LIBDIR}")
    target_link_options(${target} PRIVATE -Wl,--enable-new-dtags)
endfunction()
