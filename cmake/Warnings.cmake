# Warnings are set per target so that third-party headers stay quiet.
function(tessaly_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()
