# cmake -DIN=<text file> -DOUT=<source> -DSYMBOL=<name> -P KrEmbedTextWrite.cmake
file(READ ${IN} content)
file(WRITE ${OUT} "extern const char* const ${SYMBOL};\nconst char* const ${SYMBOL} = R\"KRTEXT(${content})KRTEXT\";\n")
