/* Forced into every source file of libxlsxwriter's Windows build (scripts/windows.sh).
 *
 * libxlsxwriter and its minizip open the workbook by the name the program gives, a UTF-8 text,
 * with fopen/fopen64, which mingw's C library reads in the ANSI code page: a name with letters
 * outside it (Cyrillic on a Western system, say) would open some other, mangled name, and the
 * workbook would land there. These two calls are routed to _wfopen with the name read as UTF-8.
 * A name that is not UTF-8 (a folder from getenv, in the ANSI code page) goes to fopen as it is.
 * Plain C without <windows.h>, whose SLIST_ENTRY collides with the library's queue.h. */
#ifndef IONLOG_UTF8_FOPEN_H
#define IONLOG_UTF8_FOPEN_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* The UTF-16 form of the UTF-8 text `in`, or NULL when it is not well-formed UTF-8 (or memory is
 * short). The caller frees it. */
static wchar_t *ionlog_utf8_to_wide(const char *in) {
  size_t length = strlen(in), at = 0, out = 0;
  wchar_t *wide = (wchar_t *)malloc((length + 1) * sizeof(wchar_t));
  if (wide == NULL) return NULL;
  while (at < length) {
    const unsigned char lead = (unsigned char)in[at];
    unsigned long code;
    size_t extra;
    if (lead < 0x80) {
      code = lead, extra = 0;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      code = lead & 0x1F, extra = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      code = lead & 0x0F, extra = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      code = lead & 0x07, extra = 3;
    } else {
      free(wide);
      return NULL;
    }
    if (at + extra >= length) { /* a sequence cut short */
      free(wide);
      return NULL;
    }
    for (size_t i = 1; i <= extra; ++i) {
      const unsigned char next = (unsigned char)in[at + i];
      if ((next & 0xC0) != 0x80) {
        free(wide);
        return NULL;
      }
      code = (code << 6) | (next & 0x3F);
    }
    if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (extra == 3 && (code < 0x10000 || code > 0x10FFFF))) {
      free(wide);
      return NULL;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      wide[out++] = (wchar_t)(0xD800 + (code >> 10));
      wide[out++] = (wchar_t)(0xDC00 + (code & 0x3FF));
    } else {
      wide[out++] = (wchar_t)code;
    }
    at += extra + 1;
  }
  wide[out] = L'\0';
  return wide;
}

static FILE *ionlog_fopen_utf8(const char *name, const char *mode) {
  wchar_t *wide_name = ionlog_utf8_to_wide(name);
  wchar_t *wide_mode = ionlog_utf8_to_wide(mode);
  FILE *file;
  if (wide_name != NULL && wide_mode != NULL) {
    file = _wfopen(wide_name, wide_mode);
  } else {
    file = fopen(name, mode);
  }
  free(wide_name);
  free(wide_mode);
  return file;
}

#define fopen ionlog_fopen_utf8
#define fopen64 ionlog_fopen_utf8

#endif
