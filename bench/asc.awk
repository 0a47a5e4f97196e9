# The plain picture (.ASC) of a CR LF source, written the straightforward way, as a user might
# instead of running the converter. It ignores the reader's corner cases: a lone CR, an LF inside
# a line, NUL and 1A bytes are not treated as the converter treats them. Run with LC_ALL=C so
# that substr and printf count bytes.
BEGIN {
    RS = "\r\n"
    rule = ""
    for (i = 0; i < 69; i++) rule = rule "\304"
    printf "\332\304\304\304\302%s\302\304\304\304\277\r\n", rule
}
NR % 2 == 1 { printf "\263   |%-69s|   \263\r\n", substr($0, 1, 69) }
NR % 2 == 0 { printf "\263 o |%-69s| o \263\r\n", substr($0, 1, 69) }
END { printf "\300\304\304\304\301%s\301\304\304\304\331\r\n", rule }
