/*
 * ZelMp4Metadata: write iTunes-style metadata and chapter lists into MP4 and
 * M4A files, and read chapter lists back.
 *
 * Two families of functions, each with one process-wide object:
 *   - the metadata editor: create it on a file, queue tags, covers and
 *     chapters, save (applies the queue), close (writes the file);
 *   - the chapter reader: create it, parse a file, ask for the count and
 *     each chapter's start and title, close it.
 * Strings are 8-bit and NUL-terminated and are passed on byte for byte;
 * every string handed in is copied. Times are milliseconds. Call from one
 * thread at a time, and close both objects before unloading the library.
 * Valid C99 and C++.
 */
#ifndef ZEL_MP4_METADATA_H
#define ZEL_MP4_METADATA_H

#include <stdint.h>

#define ZELMP4_VERSION_MAJOR 1
#define ZELMP4_VERSION_MINOR 0
#define ZELMP4_VERSION_PATCH 0
#define ZELMP4_VERSION_STRING "1.0.0"

#if defined(_WIN32) && !defined(_WIN64)
#define ZELMP4_CALL __stdcall
#else
#define ZELMP4_CALL
#endif

#if defined(_WIN32)
#define ZELMP4_EXPORT
#else
#define ZELMP4_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A one-byte boolean: 1 true, 0 false. */
typedef unsigned char zelmp4_bool;

/* Creates the one metadata editor on the MP4 file at path and opens the file
 * for modification. False when path is null or empty, when the file cannot
 * be opened for reading, or while an editor exists. True otherwise, also when
 * the file is readable but cannot be opened as an MP4 file for modification:
 * the editor then queues entries but writes nothing. */
ZELMP4_EXPORT zelmp4_bool ZELMP4_CALL createMp4MetadataEditor(const char* path);

/* Queues a tag: key is one of the accepted keys (compared without regard to
 * ASCII case; only its beginning must match: "artist", "album", "tracknum",
 * "genre", "cover", ...), value its text. False only when no editor exists
 * or value is null; a key that is not accepted queues nothing but gives
 * true. */
ZELMP4_EXPORT zelmp4_bool ZELMP4_CALL addMetadataTagtoMp4(const char* key, const char* value);

/* Reads the image file at path whole and queues it as a cover; at save it
 * takes the place of the file's first artwork (any others stay). The bytes
 * are not examined. False when path is null or empty, no editor exists, or
 * the image cannot be read; an empty image file is queued, gives true and
 * changes nothing. */
ZELMP4_EXPORT zelmp4_bool ZELMP4_CALL addArtCoverToMp4(const char* path);

/* Queues a chapter starting at timeString: "h:m:s.f", "h:m:s:f" or "h:m:s",
 * where f is a count of milliseconds as written ("0:00:01.5" is 1005 ms) and
 * no field is limited to 59; a string of no such form starts at 0. At save
 * the chapters are ordered by start, those starting at or after the end of
 * the first audio or video track are dropped, and the last one ends with that
 * track. False only when no editor exists (an empty title or time string
 * queues nothing but gives true). */
ZELMP4_EXPORT zelmp4_bool ZELMP4_CALL addchaptersToMp4(const char* title, const char* timeString);

/* Queues a chapter starting at startMs milliseconds (its low 32 bits are
 * kept), as addchaptersToMp4 does. False only when no editor exists. */
ZELMP4_EXPORT zelmp4_bool ZELMP4_CALL addchaptersToMp4Ex(const char* title, int64_t startMs);

/* Applies every queued tag, then every queued chapter, to the open file (the
 * queue stays; saving twice applies it twice). The file on disk changes at
 * closeMp4MetadataEditor. False only when no editor exists. */
ZELMP4_EXPORT zelmp4_bool ZELMP4_CALL saveMp4Metadata(void);

/* Destroys the editor and closes its file, which writes what was saved.
 * False when no editor exists. */
ZELMP4_EXPORT zelmp4_bool ZELMP4_CALL closeMp4MetadataEditor(void);

/* Creates the one chapter reader. False when one exists already. */
ZELMP4_EXPORT zelmp4_bool ZELMP4_CALL createMp4ChapterGetter(void);

/* Reads the chapters of the MP4 file at path, replacing the previous list.
 * 0 on success (also for a file without chapters), -1 for a null or empty
 * path (or when memory runs out), -3 when no reader exists, -4 when the file
 * cannot be opened. Every call first drops the previous list. */
ZELMP4_EXPORT int32_t ZELMP4_CALL parseChapter(const char* path);

/* The number of chapters read; 0 without a reader. */
ZELMP4_EXPORT int32_t ZELMP4_CALL mp4ChapterCount(void);

/* The START of chapter index in milliseconds (the sum of the durations of the
 * chapters before it, modulo 2^32), despite the name; 0 for an index out of
 * range or without a reader. */
ZELMP4_EXPORT int64_t ZELMP4_CALL chapterDurationAtIndex(int32_t index);

/* The title of chapter index, owned by the reader and valid until the next
 * parseChapter or closeMp4ChapterGetter; null for an index out of range or
 * without a reader. */
ZELMP4_EXPORT const char* ZELMP4_CALL chapterTitleAtIndex(int32_t index);

/* Destroys the reader and closes its file. True in every case. */
ZELMP4_EXPORT zelmp4_bool ZELMP4_CALL closeMp4ChapterGetter(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_MP4_METADATA_H */
