# The Windows x64 app: fully static, with the image libraries that scripts/build-windows
# cross-builds into OLVA_WINDOWS_DEPS, and Olva's own version resource and manifest.

set (OLVA_WINDOWS_DEPS "" CACHE PATH "Prefix holding the cross-built libpng and libjpeg")

target_compile_definitions (Olva PUBLIC JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
target_include_directories (Olva PRIVATE ${OLVA_WINDOWS_DEPS}/include)
target_link_libraries (Olva PRIVATE
    ${OLVA_WINDOWS_DEPS}/lib/libpng16.a
    ${OLVA_WINDOWS_DEPS}/lib/libjpeg.a
    z)
target_link_options (Olva_Standalone PRIVATE -static -s)

set (OLVA_MANIFEST ${CMAKE_CURRENT_LIST_DIR}/olva.manifest)
configure_file (${CMAKE_CURRENT_LIST_DIR}/olva.rc.in ${CMAKE_BINARY_DIR}/olva.rc @ONLY)

get_target_property (standalone_sources Olva_Standalone SOURCES)
list (FILTER standalone_sources EXCLUDE REGEX "resources\\.rc$")
set_target_properties (Olva_Standalone PROPERTIES SOURCES "${standalone_sources}")
target_sources (Olva_Standalone PRIVATE ${CMAKE_BINARY_DIR}/olva.rc)
