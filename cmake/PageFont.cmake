# The web font of the page's own words and the board page's: the characters
# beyond ASCII of their texts, cut out of Debian's fonts-noto-cjk with Debian's
# fontTools (tools/web/page_font.py). Both the browser build and the board
# make it from the same sources, so both have the same bytes.
set(KOLO_PAGE_FONT /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc CACHE FILEPATH
  "The font collection the page's web font is cut from")
file(GLOB kolo_page_texts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/web/*.html
  ${CMAKE_SOURCE_DIR}/src/platform/web/*.js)
list(APPEND kolo_page_texts ${CMAKE_SOURCE_DIR}/board/board_page.cpp ${CMAKE_SOURCE_DIR}/board/board.js)

# kolo_page_font(OUT): a rule that writes the font to OUT.
function(kolo_page_font out)
  add_custom_command(OUTPUT ${out}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/web/page_font.py ${out} ${KOLO_PAGE_FONT} ${kolo_page_texts}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/web/page_font.py ${KOLO_PAGE_FONT} ${kolo_page_texts} VERBATIM)
endfunction()
