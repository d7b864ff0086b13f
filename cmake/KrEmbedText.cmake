# Embeds a text file (a form's data) in a target as
#   extern const char* const <symbol>;
# regenerated whenever the file changes.
set(KR_EMBED_TEXT_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KrEmbedTextWrite.cmake)

function(kr_embed_text target file symbol)
  get_filename_component(in ${file} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} -DSYMBOL=${symbol} -P ${KR_EMBED_TEXT_SCRIPT}
    DEPENDS ${in} ${KR_EMBED_TEXT_SCRIPT}
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE ${out})
endfunction()
