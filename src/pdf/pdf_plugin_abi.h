/* What the program and its PDF plugin share: plain C types only, so that neither side's C++
   library, exceptions or allocator crosses the boundary. */
#ifndef FANFOLDR_PDF_PLUGIN_ABI_H
#define FANFOLDR_PDF_PLUGIN_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever a function's meaning or a structure's layout changes. */
#define FANFOLDR_PDF_ABI 1

enum fanfoldr_pdf_paper { fanfoldr_pdf_sheet = 0, fanfoldr_pdf_letter = 1, fanfoldr_pdf_a4 = 2 };

enum fanfoldr_pdf_status {
    fanfoldr_pdf_ok = 0,
    fanfoldr_pdf_write_failed = 1, /* the sink said so; it keeps the reason */
    fanfoldr_pdf_no_memory = 2,
    fanfoldr_pdf_failed = 3 /* no font, or the library failed otherwise */
};

struct fanfoldr_pdf_spec {
    int abi;           /* FANFOLDR_PDF_ABI */
    int text_columns;  /* the text column's width in characters */
    int page_lines;    /* paper lines on a sheet */
    int paper;         /* enum fanfoldr_pdf_paper */
    const char* title; /* UTF-8, for the document's information */
};

/* Takes the document's bytes in order; gives 0, or nonzero for a write that failed. */
typedef int (*fanfoldr_pdf_sink)(void* closure, const unsigned char* bytes, size_t size);

/* One paper line's text: UTF-8, one cell a character, two for a wide one. */
struct fanfoldr_pdf_line {
    const char* text;
    size_t size;
};

struct fanfoldr_pdf_document;

typedef int (*fanfoldr_pdf_open_fn)(const struct fanfoldr_pdf_spec* spec, fanfoldr_pdf_sink sink,
                                    void* closure, struct fanfoldr_pdf_document** document);
/* One whole sheet: its lines from the top, at most page_lines of them (the rest blank paper);
   first_line is the number of its first paper line on the continuous form, from 1, which sets
   the bars and holes. */
typedef int (*fanfoldr_pdf_page_fn)(struct fanfoldr_pdf_document* document,
                                    const struct fanfoldr_pdf_line* lines, size_t count,
                                    int64_t first_line);
/* Ends the document and frees it, also after a failure; gives the first failure's status. */
typedef int (*fanfoldr_pdf_close_fn)(struct fanfoldr_pdf_document* document);

#ifdef __cplusplus
}
#endif

#endif
