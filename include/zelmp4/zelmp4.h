/**
 * @file zelmp4.h
 * @brief libzelmp4: read and edit the tags, covers and chapters of MP4 and
 * M4A files through handles.
 *
 * Every file is a handle of its own (::zelmp4_file), opened for reading or
 * for editing; any number may be open at once, and different handles may be
 * used from different threads at the same time (one handle from one thread
 * at a time). Edits are queued in the handle and written by one
 * zelmp4_save(), crash-consistently: the file shows either its old or its
 * new metadata at every instant, and its media bytes never change.
 *
 * Conventions of every call:
 * - It returns a status (::zelmp4_status): #ZELMP4_OK, a positive note
 *   (#ZELMP4_SAVED_UNTIDY), or an error. zelmp4_status_message() gives its
 *   text; zelmp4_last_failure() gives the handle's last failure with its
 *   cause. The library keeps no process-wide state and prints nothing.
 * - Text is UTF-8, paths too (on Windows they are converted to the wide
 *   file API).
 * - A result handed out in a buffer (`char**`, `void**`, a struct pointer)
 *   belongs to the caller and is released with zelmp4_buffer_free(); an out
 *   argument is set to null or 0 first, so it is safe to release after any
 *   status.
 * - Structs that go in or come back carry their own size in their first
 *   field, so that later versions can add fields at the end: set `size` to
 *   `sizeof` the struct before the call (an options pointer may be null for
 *   the defaults).
 * - Calls and fields marked (1.1) are new in version 1.1 (symbol version
 *   ZELMP4_API_1.1); check zelmp4_version() before using them with a
 *   library that may be older.
 * - Item keys: a four-character item code as UTF-8 text, each character
 *   standing for one code byte from U+0000 to U+00FF ("©nam" is the code
 *   A9 6E 61 6D); the four raw code bytes are accepted too. A freeform item
 *   is "----:MEAN:NAME" (the meaning ends at the first colon), e.g.
 *   "----:com.apple.iTunes:MOOD".
 */
#ifndef ZELMP4_ZELMP4_H
#define ZELMP4_ZELMP4_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** @cond ZELMP4_INTERNAL */
#if defined(_WIN32)
#if defined(ZELMP4_BUILDING)
#define ZELMP4_API __declspec(dllexport)
#else
#define ZELMP4_API __declspec(dllimport)
#endif
#define ZELMP4_CCONV __cdecl
#elif defined(ZELMP4_BUILDING)
#define ZELMP4_API __attribute__((visibility("default")))
#define ZELMP4_CCONV
#else
#define ZELMP4_API
#define ZELMP4_CCONV
#endif
/** @endcond */

/** The version of this header: major, minor, patch. */
#define ZELMP4_LIB_VERSION_MAJOR 1
/** @copydoc ZELMP4_LIB_VERSION_MAJOR */
#define ZELMP4_LIB_VERSION_MINOR 1
/** @copydoc ZELMP4_LIB_VERSION_MAJOR */
#define ZELMP4_LIB_VERSION_PATCH 0
/** The version as text. */
#define ZELMP4_LIB_VERSION_TEXT "1.1.0"
/** The version as one number, major * 10000 + minor * 100 + patch. */
#define ZELMP4_LIB_VERSION_NUMBER \
    (ZELMP4_LIB_VERSION_MAJOR * 10000 + ZELMP4_LIB_VERSION_MINOR * 100 + ZELMP4_LIB_VERSION_PATCH)

/** Results of the calls. */
typedef enum zelmp4_status {
    ZELMP4_OK = 0,        /**< done */
    ZELMP4_MISUSE = 1,    /**< a null handle, a null argument that is required, or a struct size too small */
    ZELMP4_INVALID = 2,   /**< an argument that is not valid: an unknown key, mode or kind, bad UTF-8 */
    ZELMP4_CLOSED = 3,    /**< the handle was closed (zelmp4_close()) */
    ZELMP4_READ_ONLY = 4, /**< an edit on a handle opened for reading */
    ZELMP4_NOT_FOUND = 5, /**< no such item, cover, chapter or track index */
    ZELMP4_TOO_BIG = 6,   /**< a value too long or too large for its place in the file */
    ZELMP4_NO_MEMORY = 7, /**< memory ran out */
    ZELMP4_NO_SUCH_FILE = 8,  /**< the path names no file */
    ZELMP4_NO_PERMISSION = 9, /**< the file may not be read or written */
    ZELMP4_NOT_REGULAR = 10,  /**< the path names a folder, FIFO, device or socket */
    ZELMP4_NOT_MP4 = 11,      /**< not an MP4 file */
    ZELMP4_CORRUPT = 12,      /**< an MP4 file whose structure is broken */
    ZELMP4_TRUNCATED = 13,    /**< samples or boxes lie past the end of the file */
    ZELMP4_BUSY = 14,         /**< another editor held the file past the wait, or a save or reader did */
    ZELMP4_NO_ROOM = 15,      /**< the file's layout leaves no room for the new metadata */
    ZELMP4_DISK_FULL = 16,    /**< the file system ran out of space */
    ZELMP4_SIZE_LIMIT = 17,   /**< the file would pass the process's file-size limit */
    ZELMP4_CHANGED = 18,      /**< another program changed the file after it was opened */
    ZELMP4_IO_ERROR = 19,     /**< any other failed read, write or sync */
    ZELMP4_INTERNAL = 20,     /**< a fault of the library itself */
    ZELMP4_NO_MOVIE = 21,     /**< MP4 boxes without a movie: a still image (HEIF, AVIF) or a media segment */
    /** A note, not an error: the new metadata is saved and live, but
        clearing the old copy failed (zelmp4_failure::cleanup says why);
        the next save finishes it. */
    ZELMP4_SAVED_UNTIDY = 100
} zelmp4_status;

/** Why a save gave up keeping the metadata in front of the media (by
    writing a new file beside the old one) and saved at the end instead, or
    (a fragmented file) failed. */
typedef enum zelmp4_fallback {
    ZELMP4_FALLBACK_NONE = 0,         /**< no new file was needed, or it was made */
    ZELMP4_FALLBACK_HARD_LINKS = 1,   /**< the file has a second name */
    ZELMP4_FALLBACK_FOLDER = 2,       /**< no new file may be made in the file's folder */
    ZELMP4_FALLBACK_OWNER = 3,        /**< the new file could not get the owner, group, permissions */
    ZELMP4_FALLBACK_ATTRIBUTES = 4,   /**< its ACL or extended attributes could not be copied */
    ZELMP4_FALLBACK_DISK_ROOM = 5,    /**< the disk has no room for a second copy */
    ZELMP4_FALLBACK_SIZE_LIMIT = 6,   /**< the new file would pass the file-size limit */
    ZELMP4_FALLBACK_IN_USE = 7,       /**< the new file could not take the old one's place */
    ZELMP4_FALLBACK_WRITE_FAILED = 8, /**< writing the new file failed */
    ZELMP4_FALLBACK_LAYOUT = 9,       /**< the file's layout keeps its media where it is */
    ZELMP4_FALLBACK_MOVED = 10,       /**< (1.1) the file was renamed or moved during the save */
    ZELMP4_FALLBACK_RENAME_FAILED = 11 /**< (1.1) the new file could not be renamed over the old one */
} zelmp4_fallback;

/** (1.1) Who kept a file past the wait, after #ZELMP4_BUSY. */
typedef enum zelmp4_busy_with {
    ZELMP4_BUSY_NONE = 0,   /**< not busy */
    ZELMP4_BUSY_EDITOR = 1, /**< another editor (in any process) holds the file */
    ZELMP4_BUSY_SAVE = 2    /**< another program kept saving or reading it */
} zelmp4_busy_with;

/** How zelmp4_open() opens a file. */
typedef enum zelmp4_mode {
    ZELMP4_READ = 1, /**< read only; the file is locked only while a call reads it */
    /** read and edit: the handle holds the editors' lock until it is closed,
        so no other editor (in any process) edits the file meanwhile */
    ZELMP4_EDIT = 2
} zelmp4_mode;

/** Chapter forms, to read one or to choose which to write (or'ed). */
typedef enum zelmp4_chapter_kind {
    ZELMP4_CHAPTERS_ANY = 1, /**< reading: the QuickTime track, else the Nero list; writing: both */
    ZELMP4_CHAPTERS_QT = 2,  /**< the QuickTime chapter track */
    ZELMP4_CHAPTERS_NERO = 4 /**< the Nero `chpl` list */
} zelmp4_chapter_kind;

/** Data types of item values (the `data` box type); a cover's format is one of the image ones. */
typedef enum zelmp4_data_type {
    ZELMP4_TYPE_IMPLICIT = 0, /**< binary; a cover of another format */
    ZELMP4_TYPE_UTF8 = 1,     /**< text */
    ZELMP4_TYPE_UTF16 = 2,    /**< UTF-16 text */
    ZELMP4_TYPE_GIF = 12,     /**< GIF image */
    ZELMP4_TYPE_JPEG = 13,    /**< JPEG image */
    ZELMP4_TYPE_PNG = 14,     /**< PNG image */
    ZELMP4_TYPE_INTEGER = 21, /**< big-endian signed integer */
    ZELMP4_TYPE_BMP = 27      /**< BMP image */
} zelmp4_data_type;

/** What zelmp4_preview_save() finds a save would do. */
typedef enum zelmp4_placement {
    ZELMP4_SAVE_UNCHANGED = 0, /**< nothing would be written */
    ZELMP4_SAVE_IN_PLACE = 1,  /**< into the room the file has where its metadata is */
    ZELMP4_SAVE_AT_END = 2,    /**< a new copy of the metadata after the media */
    ZELMP4_SAVE_REWRITE = 3,   /**< a new file with the media moved behind the metadata */
    ZELMP4_SAVE_NO_ROOM = 4    /**< no place would take it: the save would fail */
} zelmp4_placement;

/** Kinds of tracks, from their handler. */
typedef enum zelmp4_track_kind {
    ZELMP4_TRACK_OTHER = 0, /**< any other handler */
    ZELMP4_TRACK_AUDIO = 1, /**< `soun` */
    ZELMP4_TRACK_VIDEO = 2, /**< `vide` */
    ZELMP4_TRACK_TEXT = 3,  /**< `text`, `sbtl` or `subt` (chapter titles, subtitles) */
    ZELMP4_TRACK_HINT = 4,  /**< `hint` */
    ZELMP4_TRACK_META = 5   /**< `meta` (timed metadata) */
} zelmp4_track_kind;

/** An open file. Opaque. */
typedef struct zelmp4_file zelmp4_file;

/** Options of zelmp4_open(); a null pointer gives the defaults. */
typedef struct zelmp4_open_options {
    uint32_t size; /**< sizeof(zelmp4_open_options) */
    int32_t
        lock_wait_ms; /**< how long an open or save waits for another holder of the file; negative: 5000 */
} zelmp4_open_options;

/** Called during a save that rewrites the file, after each piece of the media copy. */
typedef void(ZELMP4_CCONV* zelmp4_progress_callback)(uint64_t copied, uint64_t total, void* context);

/** Options of zelmp4_save(); a null pointer gives the defaults. */
typedef struct zelmp4_save_options {
    uint32_t size;                     /**< sizeof(zelmp4_save_options) */
    zelmp4_progress_callback progress; /**< null: none; called on the saving thread */
    void* progress_context;            /**< handed to progress as it is */
} zelmp4_save_options;

/** The last failure of a handle. */
typedef struct zelmp4_failure {
    uint32_t size;        /**< sizeof(zelmp4_failure), set by the caller */
    int32_t status;       /**< the ::zelmp4_status of the last call that failed; #ZELMP4_OK if none */
    int32_t system_error; /**< the errno of the failed file operation; 0 when none is known */
    int32_t fallback;     /**< ::zelmp4_fallback of the last save */
    int32_t cleanup;      /**< after #ZELMP4_SAVED_UNTIDY: why the old copy stayed (a ::zelmp4_status) */
    int32_t busy_with;    /**< (1.1) after #ZELMP4_BUSY: a ::zelmp4_busy_with; else 0 */
} zelmp4_failure;

/** (1.1) What the last zelmp4_save() of a handle did, told by zelmp4_last_save(). */
typedef struct zelmp4_save_report {
    uint32_t size;    /**< sizeof(zelmp4_save_report), set by the caller */
    int32_t status;   /**< the save's own status, before the file was opened again: #ZELMP4_OK
                           (or #ZELMP4_SAVED_UNTIDY) when the edits are in the file, also when
                           that open failed (the file was moved away meanwhile) */
    uint8_t written;  /**< 1 when the save wrote to the file; 0 when it found the file as asked or failed */
    int32_t fallback; /**< ::zelmp4_fallback of that save */
    int32_t cleanup;  /**< after #ZELMP4_SAVED_UNTIDY: why the old copy stayed (a ::zelmp4_status) */
} zelmp4_save_report;

/** One track. */
typedef struct zelmp4_track {
    uint32_t size;               /**< sizeof(zelmp4_track), set by the caller */
    uint32_t id;                 /**< the track ID */
    int32_t kind;                /**< ::zelmp4_track_kind */
    char handler[5];             /**< the `hdlr` handler type as written, and a NUL */
    uint8_t enabled;             /**< 1 when the `tkhd` marks it enabled */
    uint8_t chapter_track;       /**< 1 for a text track that holds the file's chapter titles */
    uint32_t time_scale;         /**< media units per second */
    uint64_t media_duration;     /**< in time_scale units (a fragmented file's fragments counted) */
    uint32_t movie_time_scale;   /**< units per second of presented_duration */
    uint64_t presented_duration; /**< the `tkhd` duration (edit list applied), in movie_time_scale units */
} zelmp4_track;

/** One value (`data` box) of an item. */
typedef struct zelmp4_value {
    uint32_t type;       /**< ::zelmp4_data_type or any other 24-bit type */
    uint32_t locale;     /**< the `data` locale field, 0 in nearly every file */
    const uint8_t* data; /**< the payload (size bytes; may be null when size is 0) */
    uint64_t data_size;  /**< payload bytes */
} zelmp4_value;

/** One item of the file's item list, handed out in one block by zelmp4_item_get(). */
typedef struct zelmp4_item {
    uint32_t size;              /**< sizeof(zelmp4_item), set by the library */
    uint8_t code_bytes[4];      /**< the four code bytes as they stand */
    const char* key;            /**< the item's key as the setters take it (UTF-8, NUL-terminated) */
    const char* mean;           /**< a freeform item's meaning (UTF-8 as written); null otherwise */
    const char* name;           /**< a freeform item's name; null otherwise */
    uint32_t value_count;       /**< number of values; 0 for an item with no readable `data` box */
    const zelmp4_value* values; /**< value_count values, in file order */
    uint64_t body_size;         /**< (1.1) bytes of the item's box after its 8-byte header */
} zelmp4_item;

/** One chapter, handed out in one block by zelmp4_chapter_get(). */
typedef struct zelmp4_chapter {
    uint32_t size;        /**< sizeof(zelmp4_chapter), set by the library */
    uint64_t start_ms;    /**< milliseconds from the start: the sum of the durations before it */
    uint64_t duration_ms; /**< milliseconds */
    const char* title;    /**< UTF-8 as the file holds it, NUL-terminated */
    size_t title_length;  /**< bytes of title before its NUL */
} zelmp4_chapter;

/** Facts about where the metadata lies. */
typedef struct zelmp4_layout {
    uint32_t size;        /**< sizeof(zelmp4_layout), set by the caller */
    uint8_t moov_first;   /**< 1 when the `moov` lies before all media (fast start) */
    uint8_t fragmented;   /**< 1 for a fragmented file (`mvex`, `moof` boxes) */
    uint64_t file_size;   /**< bytes */
    uint64_t moov_offset; /**< where the `moov` box starts */
    uint64_t moov_size;   /**< its size, header included */
    uint64_t room;        /**< bytes of top-level `free` boxes touching the `moov`:
                               how much it may grow by and still be saved in place */
} zelmp4_layout;

/** (1.1) How the value of a named key (::zelmp4_key_info) is given and stored. */
typedef enum zelmp4_value_form {
    ZELMP4_FORM_TEXT = 1,    /**< UTF-8: zelmp4_set_text() / zelmp4_get_text() */
    ZELMP4_FORM_INTEGER = 2, /**< a whole number from minimum to maximum: zelmp4_set_integer() / zelmp4_get_integer() */
    ZELMP4_FORM_PAIR = 3,    /**< number and total, each from minimum to maximum: zelmp4_set_pair() / zelmp4_get_pair() */
    ZELMP4_FORM_FLAG = 4,    /**< yes or no: zelmp4_set_bool() / zelmp4_get_bool() */
    ZELMP4_FORM_GENRE = 5,   /**< a genre name: zelmp4_set_genre() / zelmp4_get_genre() */
    ZELMP4_FORM_COVER = 6    /**< cover images: zelmp4_set_cover() / zelmp4_cover_get() */
} zelmp4_value_form;

/** (1.1) One named key: what the tool and the bindings call an item, with the
    names users of other taggers type for it. All texts are static UTF-8. */
typedef struct zelmp4_key_info {
    size_t struct_size;   /**< set by the caller to sizeof(zelmp4_key_info) */
    const char* name;     /**< the key, lower case ("name", "album_artist") */
    const char* item_key; /**< the item key the item calls take ("©nam", "covr") */
    const char* aliases;  /**< other names for it, lower case, separated by spaces; may be "" */
    const char* meaning;  /**< one line describing the value */
    int form;             /**< a ::zelmp4_value_form */
    int64_t minimum;      /**< for #ZELMP4_FORM_INTEGER and #ZELMP4_FORM_PAIR: the smallest value; else 0 */
    int64_t maximum;      /**< ... the largest; else 0 */
    /** every item code the key stands for, separated by spaces, item_key
        first ("©gen gnre": a genre is a name or a number) */
    const char* item_codes;
    /** for #ZELMP4_FORM_INTEGER keys whose numbers have names: NAME=NUMBER
        words separated by spaces ("music=1 audiobook=2"), the first word of a
        name or number being the one to use; "" for other keys */
    const char* value_names;
    /** 1 for the keys that addMetadataTagtoMp4() of the thirteen exports
        takes as well (spelled as name is), 0 for the others */
    int exports_key;
} zelmp4_key_info;

/**
 * @brief The library's version.
 * @return the version as #ZELMP4_LIB_VERSION_NUMBER gives it for the library
 *         loaded (which may be newer than the header used).
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_version(void);

/**
 * @brief The library's version as text, "1.1.0".
 * @return static text; never null.
 */
ZELMP4_API const char* ZELMP4_CCONV zelmp4_version_text(void);

/**
 * @brief The English text of a status.
 * @param status a ::zelmp4_status (any number: an unknown one gets a text too)
 * @return static text; never null.
 */
ZELMP4_API const char* ZELMP4_CCONV zelmp4_status_message(int status);

/**
 * @brief The English text of a fallback reason.
 * @param fallback a ::zelmp4_fallback
 * @return static text; never null.
 */
ZELMP4_API const char* ZELMP4_CCONV zelmp4_fallback_message(int fallback);

/**
 * @brief (1.1) The path as the library hands it to the system when it opens
 * or creates that file, for a host that must reach the very same file
 * (to look at it, or to put a file beside it). On Windows: the UTF-16 form
 * of the wide file API, from UTF-8 when the bytes are UTF-8 and so name an
 * existing file (for new_file: an existing folder), else from the ANSI code
 * page, extended-length when too long for the classic limit. Elsewhere the
 * path's bytes as they are.
 * @param path the path, UTF-8 (or, on Windows, ANSI)
 * @param new_file 1 for a file that need not exist yet, 0 for one that does
 * @param system_path receives the path and a NUL: `wchar_t` units on Windows,
 *        bytes elsewhere; release with zelmp4_buffer_free()
 * @param size receives its bytes before the NUL
 * @return #ZELMP4_OK; #ZELMP4_MISUSE for a null argument; #ZELMP4_INVALID for
 *         bytes that fit no code page.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_system_path(const char* path, int new_file, void** system_path,
                                               size_t* size);

/**
 * @brief Opens a file.
 *
 * For #ZELMP4_EDIT the handle holds the editors' lock until zelmp4_close()
 * or zelmp4_free(); a second editor of the same file waits up to the
 * options' lock wait, then gets #ZELMP4_BUSY. Nothing is written at open.
 *
 * Unless memory runs out, *file is a handle even when the open fails: a
 * closed one whose zelmp4_last_failure() tells why. Release it with
 * zelmp4_free() in every case.
 *
 * @param path the file, UTF-8
 * @param mode #ZELMP4_READ or #ZELMP4_EDIT
 * @param options null for the defaults
 * @param file receives the handle
 * @return #ZELMP4_OK; #ZELMP4_MISUSE for a null path or file;
 *         #ZELMP4_INVALID for an unknown mode; a file status
 *         (#ZELMP4_NO_SUCH_FILE, #ZELMP4_NOT_MP4, #ZELMP4_BUSY, ...).
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_open(const char* path, int mode, const zelmp4_open_options* options,
                                        zelmp4_file** file);

/**
 * @brief Closes the file: lets go of it and its lock and drops the edits not
 * saved. The handle stays valid: every later call on it but
 * zelmp4_last_failure() and zelmp4_free() returns #ZELMP4_CLOSED.
 * Closing a closed handle does nothing.
 * @param file the handle
 * @return #ZELMP4_OK; #ZELMP4_MISUSE for a null handle.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_close(zelmp4_file* file);

/**
 * @brief Closes the file if it is open, then frees the handle. The handle
 * must not be used again (a freed handle cannot be told from a live one).
 * @param file the handle; null does nothing
 */
ZELMP4_API void ZELMP4_CCONV zelmp4_free(zelmp4_file* file);

/**
 * @brief Releases a buffer that a call of this library handed out.
 * @param buffer the buffer; null does nothing
 */
ZELMP4_API void ZELMP4_CCONV zelmp4_buffer_free(void* buffer);

/**
 * @brief The handle's last failure.
 *
 * Every call that fails records its status here (with errno and the save's
 * fallback where they apply); a call that succeeds leaves it as it was.
 * @param file the handle (closed ones too)
 * @param failure filled in; its size field must be set
 * @return #ZELMP4_OK; #ZELMP4_MISUSE for a null argument or a size too small.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_last_failure(const zelmp4_file* file, zelmp4_failure* failure);

/**
 * @brief (1.1) What the handle's last zelmp4_save() did: whether it wrote,
 * its own status apart from the open that follows it, and its fallback.
 * @param file the handle (closed ones too)
 * @param report filled in; its size field must be set
 * @return #ZELMP4_OK; #ZELMP4_NOT_FOUND before the first save;
 *         #ZELMP4_MISUSE for a null argument or a size too small.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_last_save(const zelmp4_file* file, zelmp4_save_report* report);

/**
 * @brief The number of usable tracks (with `tkhd`, `mdhd` and `hdlr`).
 * @param file the handle
 * @param count receives the number
 * @return #ZELMP4_OK, or #ZELMP4_MISUSE, #ZELMP4_CLOSED.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_track_count(zelmp4_file* file, size_t* count);

/**
 * @brief One track, in `moov` order.
 * @param file the handle
 * @param index 0 to zelmp4_track_count() - 1
 * @param track filled in; its size field must be set
 * @return #ZELMP4_OK; #ZELMP4_NOT_FOUND for an index out of range.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_track_get(zelmp4_file* file, size_t index, zelmp4_track* track);

/**
 * @brief The number of items in the file's item list.
 *
 * Reads show the file as it was opened or last saved: queued edits appear
 * after zelmp4_save().
 * @param file the handle
 * @param count receives the number
 * @return #ZELMP4_OK, or a status why the items could not be read.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_item_count(zelmp4_file* file, size_t* count);

/**
 * @brief One item, in file order, with all its values.
 * @param file the handle
 * @param index 0 to zelmp4_item_count() - 1
 * @param item receives one block holding the item, its texts and values;
 *        release it with zelmp4_buffer_free()
 * @return #ZELMP4_OK; #ZELMP4_NOT_FOUND for an index out of range.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_item_get(zelmp4_file* file, size_t index, zelmp4_item** item);

/**
 * @brief The first value of the first item with this key, as text.
 * @param file the handle
 * @param key an item key (see the file's notes)
 * @param text receives the UTF-8 bytes and a NUL; release with zelmp4_buffer_free()
 * @param length receives the bytes before the NUL (a value may hold NULs); may be null
 * @return #ZELMP4_OK; #ZELMP4_NOT_FOUND when the file has no such item;
 *         #ZELMP4_INVALID for a bad key or a value that is not UTF-8 text.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_get_text(zelmp4_file* file, const char* key, char** text, size_t* length);

/**
 * @brief The first value of the item with this key, as an integer: a
 * big-endian payload of 1, 2, 4 or 8 bytes (`tmpo`, `cpil`, `stik`, `geID`,
 * `plID`; a `gnre` code).
 * @param file the handle
 * @param key an item key
 * @param value receives the number (signed for the integer type, unsigned for others)
 * @return #ZELMP4_OK; #ZELMP4_NOT_FOUND; #ZELMP4_INVALID when the payload is no integer.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_get_integer(zelmp4_file* file, const char* key, int64_t* value);

/**
 * @brief A number pair (`trkn` "track 3 of 12", `disk`).
 * @param file the handle
 * @param key an item key
 * @param number receives the number (0: not given)
 * @param total receives the total (0: not given)
 * @return #ZELMP4_OK; #ZELMP4_NOT_FOUND; #ZELMP4_INVALID for a payload too short.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_get_pair(zelmp4_file* file, const char* key, uint32_t* number,
                                            uint32_t* total);

/**
 * @brief A flag (`cpil`, `pgap`, `pcst`): 1 when its value is not zero.
 * @param file the handle
 * @param key an item key
 * @param value receives 0 or 1
 * @return #ZELMP4_OK; #ZELMP4_NOT_FOUND; #ZELMP4_INVALID when the payload is no integer.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_get_bool(zelmp4_file* file, const char* key, int* value);

/**
 * @brief The genre: the `©gen` text, else the name of the `gnre` number.
 * @param file the handle
 * @param genre receives UTF-8 and a NUL; release with zelmp4_buffer_free()
 * @return #ZELMP4_OK; #ZELMP4_NOT_FOUND when the file names no genre.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_get_genre(zelmp4_file* file, char** genre);

/**
 * @brief The number of cover images (every value of the `covr` items).
 * @param file the handle
 * @param count receives the number
 * @return #ZELMP4_OK, or a status why the items could not be read.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_cover_count(zelmp4_file* file, size_t* count);

/**
 * @brief One cover image, the first one being the one players show.
 * @param file the handle
 * @param index 0 to zelmp4_cover_count() - 1
 * @param data receives a copy of the image bytes; release with zelmp4_buffer_free()
 * @param size receives their number
 * @param format receives the data type (#ZELMP4_TYPE_JPEG, PNG, BMP, GIF, or 0); may be null
 * @return #ZELMP4_OK; #ZELMP4_NOT_FOUND for an index out of range.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_cover_get(zelmp4_file* file, size_t index, void** data, size_t* size,
                                             int* format);

/**
 * @brief The number of chapters of one form.
 * @param file the handle
 * @param kind #ZELMP4_CHAPTERS_QT, #ZELMP4_CHAPTERS_NERO, or #ZELMP4_CHAPTERS_ANY (what a
 *        player shows: the QuickTime track when it has chapters, else the Nero list)
 * @param count receives the number (0 without chapters of that form)
 * @param found receives the form read (#ZELMP4_CHAPTERS_QT or NERO), 0 for none; may be null
 * @return #ZELMP4_OK; #ZELMP4_INVALID for another kind.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_chapter_count(zelmp4_file* file, int kind, size_t* count, int* found);

/**
 * @brief One chapter of one form.
 * @param file the handle
 * @param kind as for zelmp4_chapter_count()
 * @param index 0 to the count - 1
 * @param chapter receives one block; release it with zelmp4_buffer_free()
 * @return #ZELMP4_OK; #ZELMP4_NOT_FOUND for an index out of range.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_chapter_get(zelmp4_file* file, int kind, size_t index,
                                               zelmp4_chapter** chapter);

/**
 * @brief Where the file's metadata lies.
 * @param file the handle
 * @param layout filled in; its size field must be set
 * @return #ZELMP4_OK, or #ZELMP4_MISUSE, #ZELMP4_CLOSED.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_layout_get(zelmp4_file* file, zelmp4_layout* layout);

/**
 * @brief (1.1) Where a chapter list of this file ends, as zelmp4_set_chapters()
 * fits one to it: where players end the first audio or video track (its
 * edit list applied). A chapter that starts at or after it is dropped.
 * @param file the handle
 * @param end_ms receives the end in milliseconds (without an audio or video
 *        track: the longest track's)
 * @return #ZELMP4_OK; #ZELMP4_NOT_FOUND for a file without an audio or video
 *         track, which can hold only a Nero list.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_chapters_end(zelmp4_file* file, uint64_t* end_ms);

/**
 * @brief Queues an item with one UTF-8 text value (type 1), in place of
 * every item with that key. The first such item keeps its place in the
 * list; without one, the item goes at its end.
 * @param file a handle opened for editing
 * @param key an item key
 * @param text UTF-8, NUL-terminated
 * @return #ZELMP4_OK; #ZELMP4_READ_ONLY; #ZELMP4_INVALID for a bad key or text
 *         that is not UTF-8; #ZELMP4_TOO_BIG for a value over 16 MiB.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_set_text(zelmp4_file* file, const char* key, const char* text);

/**
 * @brief Queues an item with several UTF-8 text values (e.g. a freeform
 * item with two artists), one `data` box each.
 * @param file a handle opened for editing
 * @param key an item key
 * @param texts count UTF-8 texts
 * @param count at least 1
 * @return as zelmp4_set_text(); #ZELMP4_MISUSE for null texts or a count of 0.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_set_texts(zelmp4_file* file, const char* key, const char* const* texts,
                                             size_t count);

/**
 * @brief Queues an integer item (type 21). Items the players read with a
 * fixed width get it (`tmpo` and `gnre` 2 bytes, `cpil` `pgap` `pcst`
 * `stik` `rtng` `hdvd` `shwm` `akID` 1, `geID` `cnID` `atID` `plID`...); any
 * other key the fewest bytes of 1, 2, 4, 8 that hold the value.
 * @param file a handle opened for editing
 * @param key an item key
 * @param value the number
 * @return as zelmp4_set_text(); #ZELMP4_TOO_BIG for a value that does not fit the key's width.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_set_integer(zelmp4_file* file, const char* key, int64_t value);

/**
 * @brief Queues a number pair: `trkn` (8 bytes) or `disk` (6 bytes).
 * @param file a handle opened for editing
 * @param key "trkn" or "disk"
 * @param number 0 to 65535 (0: not given)
 * @param total 0 to 65535 (0: not given)
 * @return as zelmp4_set_text(); #ZELMP4_INVALID for another key; #ZELMP4_TOO_BIG over 65535.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_set_pair(zelmp4_file* file, const char* key, uint32_t number,
                                            uint32_t total);

/**
 * @brief Queues a flag: one byte, 0 or 1, type 21 (`cpil`, `pgap`, `pcst`).
 * @param file a handle opened for editing
 * @param key an item key
 * @param value 0 for false, anything else for true
 * @return as zelmp4_set_text().
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_set_bool(zelmp4_file* file, const char* key, int value);

/**
 * @brief Queues the genre: the `©gen` text, and the removal of a `gnre`
 * number, so that players show this one genre.
 * @param file a handle opened for editing
 * @param genre UTF-8
 * @return as zelmp4_set_text().
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_set_genre(zelmp4_file* file, const char* genre);

/**
 * @brief Queues an item with one value of any type, its bytes as given.
 * @param file a handle opened for editing
 * @param key an item key
 * @param type the 24-bit data type (0 to 0xFFFFFF)
 * @param data the payload; may be null when size is 0
 * @param size its bytes, at most 16 MiB
 * @return as zelmp4_set_text(); #ZELMP4_INVALID for a type over 24 bits.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_set_data(zelmp4_file* file, const char* key, uint32_t type,
                                            const void* data, size_t size);

/**
 * @brief (1.1) Queues an item with several values of any types, one `data`
 * box each in the order given (e.g. an item copied from another file as
 * zelmp4_item_get() read it). Each value's locale is written as 0.
 * @param file a handle opened for editing
 * @param key an item key
 * @param values count values: type (24 bits), data and data_size
 * @param count at least 1
 * @return as zelmp4_set_data(); #ZELMP4_MISUSE for null values, a count of 0
 *         or a null data with a size; #ZELMP4_TOO_BIG for more than 16 MiB in all.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_set_values(zelmp4_file* file, const char* key, const zelmp4_value* values,
                                              size_t count);

/**
 * @brief Queues the removal of every item with this key (none: nothing).
 * @param file a handle opened for editing
 * @param key an item key; "covr" removes every cover
 * @return #ZELMP4_OK; #ZELMP4_READ_ONLY; #ZELMP4_INVALID for a bad key.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_remove(zelmp4_file* file, const char* key);

/**
 * @brief Queues the removal of every item (covers included; chapters stay).
 * @param file a handle opened for editing
 * @return #ZELMP4_OK; #ZELMP4_READ_ONLY.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_remove_all(zelmp4_file* file);

/**
 * @brief Queues a new first cover: it takes the place of the file's first
 * cover (the others stay behind it), or becomes the only one.
 * @param file a handle opened for editing
 * @param data the image bytes, at least 1
 * @param size their number, at most 16 MiB
 * @param format #ZELMP4_TYPE_JPEG, PNG, BMP, GIF, or 0 to tell it from the bytes
 * @return as zelmp4_set_data(); #ZELMP4_INVALID for another format.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_set_cover(zelmp4_file* file, const void* data, size_t size, int format);

/**
 * @brief Queues one more cover, after the others.
 * @param file a handle opened for editing
 * @param data the image bytes
 * @param size their number
 * @param format as for zelmp4_set_cover()
 * @return as zelmp4_set_cover().
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_add_cover(zelmp4_file* file, const void* data, size_t size, int format);

/**
 * @brief Queues the removal of one cover; those behind it move up. An index
 * past the covers the file will have at that point of the queue removes
 * nothing.
 * @param file a handle opened for editing
 * @param index the cover's position, 0 the first
 * @return #ZELMP4_OK; #ZELMP4_READ_ONLY.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_remove_cover(zelmp4_file* file, size_t index);

/**
 * @brief Queues a new chapter list in the chosen forms, in place of the old
 * chapters of those forms. A QuickTime chapter track needs an audio or
 * video track; without one only the Nero list is written. Chapters that
 * start at or after the end of the media are dropped, as players would
 * never reach them.
 * @param file a handle opened for editing
 * @param kinds #ZELMP4_CHAPTERS_ANY (both), #ZELMP4_CHAPTERS_QT, #ZELMP4_CHAPTERS_NERO, or QT | NERO
 * @param titles count UTF-8 titles (at most 1023 bytes each; the Nero list keeps 255)
 * @param starts_ms count starts in milliseconds, ascending
 * @param count the number of chapters; 0 removes the chapters of those forms
 * @return #ZELMP4_OK; #ZELMP4_READ_ONLY; #ZELMP4_MISUSE for null arrays with a count;
 *         #ZELMP4_INVALID for starts out of order, bad UTF-8 or another kind;
 *         #ZELMP4_TOO_BIG for a title over 1023 bytes or more than 65535 chapters.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_set_chapters(zelmp4_file* file, int kinds, const char* const* titles,
                                                const uint64_t* starts_ms, size_t count);

/**
 * @brief Queues the removal of the chapters of the chosen forms.
 * @param file a handle opened for editing
 * @param kinds as for zelmp4_set_chapters()
 * @return as zelmp4_set_chapters().
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_remove_chapters(zelmp4_file* file, int kinds);

/**
 * @brief The number of edits queued and not yet saved.
 * @param file the handle
 * @param count receives the number
 * @return #ZELMP4_OK, or #ZELMP4_MISUSE, #ZELMP4_CLOSED.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_pending(zelmp4_file* file, size_t* count);

/**
 * @brief Drops the queued edits.
 * @param file the handle
 * @return #ZELMP4_OK, or #ZELMP4_MISUSE, #ZELMP4_CLOSED.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_discard(zelmp4_file* file);

/**
 * @brief Finds where a save of the queued edits would put the metadata,
 * without writing anything. The queue stays.
 *
 * Like zelmp4_save(), it opens the file again afterwards (the editors' lock
 * is let go for that moment); when that fails the handle is closed and the
 * status says why.
 * @param file a handle opened for editing
 * @param placement receives a ::zelmp4_placement
 * @return #ZELMP4_OK; #ZELMP4_READ_ONLY; #ZELMP4_CORRUPT for a file whose
 *         layout no save may change; #ZELMP4_INVALID when the edits do not
 *         apply (as the save would find).
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_preview_save(zelmp4_file* file, int* placement);

/**
 * @brief Applies every queued edit, in queue order, and writes the file.
 *
 * The write is crash-consistent: at every instant the file shows its old
 * metadata or its new one. When it succeeds the queue is empty and the
 * handle shows the new state (the file is opened again; the editors' lock
 * is let go for that moment, and when that open fails the handle is closed
 * and the status says why). When it fails the file is as it was and the
 * queue is kept.
 * @param file a handle opened for editing
 * @param options null for the defaults
 * @return #ZELMP4_OK (also when nothing needed writing); #ZELMP4_SAVED_UNTIDY;
 *         #ZELMP4_READ_ONLY; a file status (#ZELMP4_NO_ROOM, #ZELMP4_DISK_FULL,
 *         #ZELMP4_CHANGED, ...), with zelmp4_last_failure() telling errno and
 *         why a rewrite was given up.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_save(zelmp4_file* file, const zelmp4_save_options* options);

/**
 * @brief (1.1) The number of named keys (see zelmp4_key_get()).
 * @param count receives the number
 * @return #ZELMP4_OK; #ZELMP4_MISUSE for a null count.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_key_count(size_t* count);

/**
 * @brief (1.1) One named key, in the table's order: the keys of the common tags
 * first, then those of the other items.
 * @param index 0 to zelmp4_key_count() - 1
 * @param info filled in; its struct_size field must be set
 * @return #ZELMP4_OK; #ZELMP4_NOT_FOUND for an index out of range;
 *         #ZELMP4_MISUSE for a null info or a struct_size too small.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_key_get(size_t index, zelmp4_key_info* info);

/**
 * @brief (1.1) Finds the named key a user's name stands for: a key or an alias,
 * with ASCII letters compared without case ("Album_Artist",
 * "albumartist"), or one of its item codes, exactly (in UTF-8 or as the
 * four code bytes: "desc" is the description, "DESC" nothing).
 * @param name the name, UTF-8
 * @param info filled in; its struct_size field must be set
 * @return #ZELMP4_OK; #ZELMP4_NOT_FOUND for any other name;
 *         #ZELMP4_MISUSE for a null argument or a struct_size too small.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_key_find(const char* name, zelmp4_key_info* info);

/**
 * @brief (1.1) The name of a genre number, as a `gnre` item holds it: 1 to 80
 * are the ID3v1 genres plus one ("Blues" is 1), 81 to 84 four more.
 * @param number the `gnre` number
 * @return static text; null for a number without a name.
 */
ZELMP4_API const char* ZELMP4_CCONV zelmp4_genre_name(int number);

/**
 * @brief (1.1) The `gnre` number of a genre name, with ASCII letters compared
 * without case ("rock" is 18).
 * @param name UTF-8
 * @return 1 to 84; 0 for a null name or one without a number.
 */
ZELMP4_API int ZELMP4_CCONV zelmp4_genre_number(const char* name);

#ifdef __cplusplus
}
#endif

#endif
