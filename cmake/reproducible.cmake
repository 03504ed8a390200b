# Reproducible builds: two builds of one commit give the same package, wherever they are built.
#
# varnholt_reproducible(TARGET): the source and the build folder are written into the programs
# (debug information, which strip keeps the build id of) as "." and "build", not as paths of
# this machine. The build folder's map comes last, so it wins where the folder lies inside the
# source folder.
#
# The package's file times: cpack takes SOURCE_DATE_EPOCH from the environment; when it is not
# set, packageTime.cmake sets it to the time of the last commit (else of the changelog entry).
function(varnholt_reproducible target)
  target_compile_options(${target} INTERFACE
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endfunction()
