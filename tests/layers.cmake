# One layer to a folder, checked on the sources (cmake -DSRC=src -P
# layers.cmake). Each row is "folder|pattern": a folder under src, and the
# includes (<...> or "...", as written) that none of its files may have.
# terminal/ is the ANSI protocol alone, and emulated/ the PC's state and the
# facts every platform shares (the web page's build among them): of the
# system's headers only the standard C++ ones (an OS's end in .h or sit in
# a folder), not <csignal>. A platform takes nothing from another, nor
# Windows from the terminal's protocol.
set(rules
  "pc/terminal|^<[^>]*(\\.h|/)[^>]*>$"
  "pc/terminal|^<csignal>$"
  "pc/terminal|^\"pc/(posix|dos|windows|web)/"
  "pc/emulated|^<[^>]*(\\.h|/)[^>]*>$"
  "pc/emulated|^<csignal>$"
  "pc/emulated|^\"pc/(terminal|posix|dos|windows|web)/"
  "pc/windows|^\"pc/(terminal|posix|dos|web)/"
  "pc/posix|^\"pc/(dos|windows|web)/"
  "pc/web|^\"pc/(terminal|posix|dos|windows)/"
)

set(faults "")
foreach(rule IN LISTS rules)
  string(FIND "${rule}" "|" bar)
  string(SUBSTRING "${rule}" 0 ${bar} folder)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${rule}" ${after} -1 pattern)
  file(GLOB files ${SRC}/${folder}/*)
  if(NOT files)
    list(APPEND faults "${folder}: no files (moved?)")
  endif()
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "(<[^>]*>|\"[^\"]*\")" included "${line}")
      if(included MATCHES "${pattern}")
        file(RELATIVE_PATH name ${SRC} ${file})
        list(APPEND faults "${name}: #include ${included}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes across the layers:\n  ${text}")
endif()
