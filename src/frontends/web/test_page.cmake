# Writes OUT, the test build's index.html, from IN: the page started by
# test_main.js (the tests' hook) instead of main.js.
file(READ "${IN}" page)
string(REPLACE "src=\"main.js\"" "src=\"test_main.js\"" page "${page}")
if(NOT page MATCHES "test_main.js")
  message(FATAL_ERROR "${IN}: no main.js script to replace")
endif()
file(WRITE "${OUT}" "${page}")
