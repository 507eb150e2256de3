# The hardening Debian builds its packages with (dpkg-buildflags): stack protector, fortified
# C library calls where the optimiser can see buffer sizes, and a read-only relocation table
# bound at start-up. Position-independent executables are the compiler's default. Not in the
# sanitizer builds, whose instrumentation does these checks its own way.
set(c_family $<COMPILE_LANGUAGE:C,CXX>)
add_compile_options(
  "$<${c_family}:-fstack-protector-strong;-fstack-clash-protection;-fcf-protection>"
  # Some compilers fortify by default at another level; ours is the one that holds.
  "$<$<AND:${c_family},$<NOT:$<CONFIG:Debug>>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
add_link_options(-Wl,-z,relro -Wl,-z,now)
