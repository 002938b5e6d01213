# Binds a program to the board library by name (-lzorix), so that another libzorix.so can replace
# ours without a rebuild. RUNPATH (not RPATH) keeps LD_LIBRARY_PATH ahead of the program's own.
set(SCANBENCH_PRIVATE_LIBDIR lib/scanbench)

# One RUNPATH serves the build tree (the library beside the executable) and an installation
# (the private folder lib/scanbench/, never on the system's library path); in either the other
# folder does not exist. Beside the executable comes first in both, so a libzorix.so put there
# replaces ours in a copied folder as in the build tree.
#
# The same entry is linked for both on purpose: an entry that installing has to rewrite is linked
# with a trailing empty element (CMake's room for the edit), which the loader reads as the working
# directory, so a libzorix.so lying there would be loaded.
function(scanbench_bind_board target)
    target_link_libraries(${target} PRIVATE zorix)
    set_target_properties(${target} PROPERTIES
        BUILD_WITH_INSTALL_RPATH TRUE
        INSTALL_RPATH "\$ORIGIN:\$ORIGIN/../${SCANBENCH_PRIVATE_LIBDIR}")
    target_link_options(${target} PRIVATE -Wl,--enable-new-dtags)
endfunction()
