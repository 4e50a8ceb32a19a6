# Each library sees its own headers and those of the libraries it links, and
# no others: a wrong-way include finds no file. The source root is never an
# include folder; instead each library gets a folder of its own under
# build/include holding one link to its source folder, so that
# `#include "app/Globals.h"` resolves only for app/ and what links it.

# skeldrake_headers(target folder): makes `folder` (relative to the source
# root, e.g. "app" or "tests/support") includable as "<folder>/X.h" by
# `target` and whatever links it.
function(skeldrake_headers target folder)
  set(root "${CMAKE_BINARY_DIR}/include/${target}")
  get_filename_component(parent "${root}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  target_include_directories(${target} PUBLIC "${root}")
endfunction()
