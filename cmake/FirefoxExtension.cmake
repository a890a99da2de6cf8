# Builds Pelorin's extension for Firefox from the one extension source: the Chromium manifest with
# Firefox's differences (a fixed add-on id, the background script run as an event page, no Chromium
# key or version), packed with the script into an .xpi, which is a zip archive.
# Run with -DSOURCE_DIR=… -DSTAGING_DIR=… -DXPI=… -DGECKO_ID=…
file(READ ${SOURCE_DIR}/manifest.json manifest)
string(JSON manifest REMOVE "${manifest}" key)
string(JSON manifest REMOVE "${manifest}" minimum_chrome_version)
string(JSON manifest SET "${manifest}" background "{\"scripts\": [\"service-worker.js\"]}")
# Session storage, which the script keeps its focus record in, came to Firefox in 115.
string(JSON manifest SET "${manifest}" browser_specific_settings
       "{\"gecko\": {\"id\": \"${GECKO_ID}\", \"strict_min_version\": \"115.0\"}}")
file(REMOVE_RECURSE ${STAGING_DIR})
file(MAKE_DIRECTORY ${STAGING_DIR})
file(WRITE ${STAGING_DIR}/manifest.json "${manifest}\n")
file(COPY ${SOURCE_DIR}/service-worker.js DESTINATION ${STAGING_DIR})
get_filename_component(xpi_dir ${XPI} DIRECTORY)
file(MAKE_DIRECTORY ${xpi_dir})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${XPI} --format=zip --mtime=2000-01-01 manifest.json
          service-worker.js
  WORKING_DIRECTORY ${STAGING_DIR} RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "cannot pack ${XPI}")
endif()
