# Writes the Windows NOTICES.txt from the copyright file: the same notices, with the Apache
# licence's full text in place of the Debian system path that holds it there, and with Windows
# line ends, so that Notepad shows it as written.
# Usage: cmake -DCOPYRIGHT=<copyright> -DAPACHE=<licence text> -DOUTPUT=<file> -P notices.cmake
foreach(input COPYRIGHT APACHE OUTPUT)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "notices.cmake needs -D${input}=...")
  endif()
endforeach()
file(READ ${COPYRIGHT} notices)
file(READ ${APACHE} apache)

# The licence as a paragraph body: every line indented by one space, blank lines as " .".
string(REGEX REPLACE "[ ]+\n" "\n" apache "${apache}")
string(REGEX REPLACE "^\n+|\n+$" "" apache "${apache}")
string(REPLACE "\n" "\n " apache " ${apache}")
string(REPLACE "\n \n" "\n .\n" apache "${apache}")
string(REPLACE "\n \n" "\n .\n" apache "${apache}")

set(debian_pointer
    " On Debian systems, the complete text of the Apache License, Version 2.0 can be\n found in /usr/share/common-licenses/Apache-2.0.\n")
string(FIND "${notices}" "${debian_pointer}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${COPYRIGHT} no longer points to the Apache licence's text as expected")
endif()
string(REPLACE "${debian_pointer}" " The complete text of the Apache License, Version 2.0:\n .\n${apache}\n"
       notices "${notices}")
string(REPLACE "\n" "\r\n" notices "${notices}")
file(WRITE ${OUTPUT} "${notices}")
