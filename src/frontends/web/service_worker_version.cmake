# Writes OUT (the service worker) from IN: @VERSION@ becomes a hash of the
# page's files FILES (absolute paths, separated by ','; a new build of any of
# them gives a new cache) and @PAGE_FILES@ their list relative to OUT's
# folder, with './' for the folder itself (the page).
string(REPLACE "," ";" files "${FILES}")
get_filename_component(root "${OUT}" DIRECTORY)
set(all "")
set(PAGE_FILES "'./'")
foreach(f IN LISTS files)
  file(SHA256 "${f}" h)
  string(APPEND all "${h}")
  file(RELATIVE_PATH name "${root}" "${f}")
  string(APPEND PAGE_FILES ", '${name}'")
endforeach()
string(SHA256 version "${all}")
string(SUBSTRING "${version}" 0 16 VERSION)
configure_file("${IN}" "${OUT}" @ONLY)
