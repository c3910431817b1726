# Build-time guard: the front-end build needs the npm packages that `make build` installs.
if(NOT EXISTS "${NODE_MODULES}")
  message(FATAL_ERROR
    "${NODE_MODULES} is missing: the front-end's npm packages are not installed. "
    "Run `make build` (it runs scripts/npm-ci-if-needed ui before CMake), "
    "or configure with -DRH_BUILD_UI=OFF to embed the fallback page.")
endif()
