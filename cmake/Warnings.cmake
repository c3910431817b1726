add_library(rh_warnings INTERFACE)
target_compile_options(rh_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
