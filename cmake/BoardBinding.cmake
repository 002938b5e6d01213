# Binds a program to the board library by name (-lzorix), so that another libzorix.so can replace
# ours without a rebuild. RUNPATH (not RPATH) keeps LD_LIBRARY_PATH ahead of the program's own.
set(SCANBENCH_PRIVATE_LIBDIR lib/scanbench)

# The build tree's RUNPATH finds the library beside the executable (a libzorix.so put there
# replaces ours in a copied folder as in the build tree), then the private folder lib/scanbench/.
# Installing cuts it to the private folder alone (packaging/), so that a libzorix.so lying beside
# an installed program, in /usr/bin or ~/.local/bin, is never loaded.
#
# The build tree's entry is linked as the install entry on purpose: an entry CMake has to rewrite
# is linked with the build folder and a trailing empty element (its room for the edit), which the
# loader reads as the working directory, so a libzorix.so lying there would be loaded.
set(SCANBENCH_BUILD_RUNPATH "\$ORIGIN:\$ORIGIN/../${SCANBENCH_PRIVATE_LIBDIR}")
set(SCANBENCH_INSTALLED_RUNPATH "\$ORIGIN/../${SCANBENCH_PRIVATE_LIBDIR}")
function(scanbench_bind_board target)
    target_link_libraries(${target} PRIVATE zorix)
    set_target_properties(${target} PROPERTIES
        BUILD_WITH_INSTALL_RPATH TRUE
        INSTALL_RPATH "${SCANBENCH_BUILD_RUNPATH}")
    target_link_options(${target} PRIVATE -Wl,--enable-new-dtags)
endfunction()
