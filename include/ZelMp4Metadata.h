/**
 * @file ZelMp4Metadata.h
 * @brief Write iTunes-style metadata and chapter lists into MP4 and M4A
 * files, and read chapter lists back: the thirteen C exports of the
 * ZelMp4Metadata library.
 *
 * Valid C99 and C++. Link with `-lZelMp4Metadata` (pkg-config module
 * `zelmp4metadata`, CMake target `ZelMp4Metadata::ZelMp4Metadata`), or load
 * `libZelMp4Metadata.so.1` / `ZelMp4Metadata.dll` at run time and look the
 * functions up by their plain names.
 *
 * @section zelmp4_families Two families, one object each
 *
 * - The **metadata editor**: createMp4MetadataEditor() opens one file,
 *   addMetadataTagtoMp4(), addArtCoverToMp4(), addchaptersToMp4() and
 *   addchaptersToMp4Ex() queue changes (in any mix), saveMp4Metadata()
 *   applies the queue, closeMp4MetadataEditor() writes the file and reports
 *   whether the write succeeded. Closing without saving writes nothing.
 * - The **chapter reader**: createMp4ChapterGetter(), parseChapter() on a
 *   file, then mp4ChapterCount(), chapterDurationAtIndex() (a chapter's
 *   start) and chapterTitleAtIndex() by index, and closeMp4ChapterGetter().
 *
 * At most one editor and one reader exist in a process at a time, each in a
 * process-wide slot of its own; they are independent of one another. To
 * edit another file, close the editor and create a new one. The starts the
 * reader reports are the values addchaptersToMp4Ex() takes, so a list read
 * from one file can be written into another.
 *
 * A typical edit:
 * @code
 * if (createMp4MetadataEditor("song.m4a")) {
 *     addMetadataTagtoMp4("artist", "The Band");
 *     addMetadataTagtoMp4("tracknum", "3/12");
 *     addArtCoverToMp4("cover.jpg");
 *     addchaptersToMp4("Intro", "0:00:00.000");
 *     addchaptersToMp4Ex("Theme", 2500);
 *     saveMp4Metadata();
 *     if (!closeMp4MetadataEditor()) {
 *         // nothing was written: the file keeps its old metadata
 *     }
 * }
 * @endcode
 *
 * @section zelmp4_files What happens to the file
 *
 * An edited file keeps every media byte and every box and item that was not
 * changed, in its order. The file on disk changes only in
 * closeMp4MetadataEditor(), and in an order that leaves a complete, readable
 * file at every instant: if the write stops part way (a crash, a full disk,
 * a failed write), the file holds either all of its old metadata or all of
 * the new. Media bytes never change. An edit that changes nothing writes
 * nothing.
 *
 * The new metadata goes where the old stood, into free space the file
 * holds, or after the media. A file whose metadata stands before its media
 * (a "faststart" file, which players can stream) keeps it there: when it has
 * no room for the new metadata in front, the library writes a complete new
 * version beside it, in the same folder under a hidden name, and renames it
 * over the file, reading the file only through the handle it holds locked.
 * The new file gets the file's owner, group, permissions and extended
 * attributes (ACLs among them), and a sparse file's holes stay holes. The
 * library gives that up, and puts the metadata after the media instead (or,
 * for a fragmented file, which must keep it in front, saves nothing and
 * closeMp4MetadataEditor() returns false), when
 * - the file has a second name (a hard link), which would go on naming the
 *   old version;
 * - no new file may be made in its folder;
 * - the new file could not be given the file's owner, group and
 *   permissions (a user who may write the file but not give a file away),
 *   or its ACL or extended attributes could not be copied;
 * - the disk has no room for the new file (the holes of a sparse file take
 *   none), or it would pass the process's file-size limit;
 * - writing the new file fails, or it cannot take the file's place (on
 *   Windows: another program holds the file open without sharing its
 *   removal).
 *
 * A save that would make the file longer than the process's file-size limit
 * (`ulimit -f`) writes nothing and fails, rather than raise SIGXFSZ; the
 * library leaves every signal's disposition as the host set it.
 *
 * Where the new metadata directly follows the old (appended after metadata
 * at the end of the file, or written into free space right behind it), one
 * write of 8 bytes retires the old copy and exposes the new, so that the
 * file holds exactly one metadata box (`moov`) at every instant. Elsewhere
 * the new copy goes live before the old one is retired, and a failed
 * retirement is rolled back; only when that roll-back fails too (a disk that
 * has started failing) does the file keep both copies, and readers then
 * disagree: most take the first and show the old metadata, some take the
 * last and show the new. The next successful save removes the extra copy.
 * A save that fails after the new metadata is in place (while clearing the
 * old one) reports false, and the file shows the new metadata.
 *
 * Chapters are written both as a QuickTime chapter track and as a Nero
 * chapter list (`chpl`), replacing the chapters the file had, so that every
 * common player shows them.
 * The chapter track's samples go after the `moov` in a file whose `moov`
 * stands before all of its media, so that the file stays "faststart" for
 * streaming readers. An initialization segment of a fragmented file (a DASH
 * or CMAF header: `mvex`, and no fragment or `mdat`) holds no media and
 * never gains an `mdat`: its chapters are the Nero list alone.
 *
 * @section zelmp4_text Strings and character encoding
 *
 * Every string is 8-bit and NUL-terminated. A function reads its string
 * arguments only during the call and copies what it keeps; the caller keeps
 * ownership of everything it passes in. The library converts no character
 * encoding of tag values and chapter titles: their bytes are written as
 * they are given and read back as they are stored. iTunes-style items and
 * chapter titles are UTF-8 by convention, so a host should pass UTF-8. (A
 * chapter title that another program stored in UTF-16 reads back as UTF-8.)
 * Where keys and genre names are compared without regard to case, only the
 * ASCII letters A to Z are folded.
 *
 * @section zelmp4_paths Paths
 *
 * A path is handed to the operating system's file functions as given. On
 * Windows, a path whose bytes are valid UTF-8 and name an existing file (or,
 * for a file yet to be created, one whose folder exists) is taken as UTF-8
 * and opened through the wide-character API; any other path is taken in the
 * ANSI code page, as the narrow file functions take it. Paths longer than
 * 260 characters are accepted.
 *
 * A path that is a symbolic link (on POSIX systems) edits the file the link
 * names, at the end of every link: the link stays a link, and a new version
 * of the file is made beside the file itself and takes its name. A path that
 * names anything but a regular file (a FIFO, a device, a socket, a folder) is
 * refused at once, never waited on: createMp4MetadataEditor() and
 * addArtCoverToMp4() return false, parseChapter() -4.
 *
 * @section zelmp4_units Units
 *
 * Every chapter time that crosses this interface is a count of milliseconds
 * from the beginning of the presentation, held in 32 bits (a start of 2^32 ms
 * or more wraps). Inside the file, times are kept in each track's own time
 * scale; the library converts.
 *
 * @section zelmp4_threads Threads, locks and unloading
 *
 * The library starts no threads and calls nothing back. The exports share
 * the two process-wide slots without any lock of their own: call them from
 * one thread at a time (or serialise the calls). Loading and unloading the
 * module runs no code of its own; close the editor and the reader before
 * unloading it, or the changes applied to the editor's file are never
 * written.
 *
 * Editing a file is exclusive: while an editor holds a file open for
 * modification, it holds an advisory exclusive lock on it, so that at most
 * one editor edits a file at a time, in this process or another that uses
 * this library; an editor that finds the file locked waits a few seconds for
 * the lock. Readers do not wait for an idle editor: the chapter reader
 * shares a second lock while it reads a file, which a save holds alone only
 * while bytes of the file change (its writes in place, or the rename that
 * puts a new version in place, never while a rewrite copies the media
 * beside it), so that a reader waits only for that (a reader kept past a
 * few seconds gets errno `EBUSY`) and then sees the file before or after
 * the save. Each lock
 * covers one byte far past the end of the file (POSIX open file description
 * locks on Linux, `LockFileEx` ranges on Windows), so neither keeps anyone
 * from reading the file's bytes. The locks are advisory: a program that
 * takes none is not held off, and a save that finds the file changed under
 * it by such a program fails rather than overwrite the change.
 *
 * @section zelmp4_results Results
 *
 * The editor exports return a #zelmp4_bool. Apart from
 * createMp4MetadataEditor(), addArtCoverToMp4() and closeMp4MetadataEditor(),
 * a true result says only that an editor exists: a tag under a key that is
 * not accepted, or a chapter with an empty title, is passed over without
 * being reported. The reader's exports return their values directly, and
 * parseChapter() a status code. No export raises an exception, logs or prints
 * anything; running out of memory gives the export's failure value.
 *
 * @section zelmp4_causes The cause of a failure
 *
 * When createMp4MetadataEditor() or closeMp4MetadataEditor() returns false,
 * or parseChapter() a negative code, the export leaves the cause in `errno`
 * (on Windows in the thread's last-error value, read with `GetLastError`),
 * set as its last act: read it right after the call (a ctypes host with
 * `use_errno=True` gets it from `ctypes.get_errno()`). After a success the
 * value is unspecified.
 *
 * | cause                                                   | errno         | Windows                     |
 * |---------------------------------------------------------|---------------|-----------------------------|
 * | a null or empty argument, no editor or reader           | `EINVAL`      | `ERROR_INVALID_PARAMETER`   |
 * | the one editor exists already                           | `EBUSY`       | `ERROR_BUSY`                |
 * | no memory left                                          | `ENOMEM`      | `ERROR_NOT_ENOUGH_MEMORY`   |
 * | the path names no file                                  | `ENOENT`      | `ERROR_FILE_NOT_FOUND`      |
 * | the file may not be read or written                     | `EACCES`      | `ERROR_ACCESS_DENIED`       |
 * | not an MP4 file at all, or not a regular file (a FIFO)  | `EINVAL`      | `ERROR_BAD_FORMAT`          |
 * | no movie box: an image (HEIF, AVIF) or a media segment  | `EOPNOTSUPP`  | `ERROR_NOT_SUPPORTED`       |
 * | truncated: boxes or samples run past the file's end     | `ENODATA`     | `ERROR_HANDLE_EOF`          |
 * | broken structure: a box or table does not fit           | `EBADMSG`     | `ERROR_FILE_CORRUPT`        |
 * | another editor held the file past the wait              | `EWOULDBLOCK` | `ERROR_LOCK_VIOLATION`      |
 * | a save (or, for a save, a reader) held it past the wait | `EBUSY`       | `ERROR_BUSY`                |
 * | the file's layout leaves no room for the new metadata   | `EMSGSIZE`    | `ERROR_INSUFFICIENT_BUFFER` |
 * | the disk is full                                        | `ENOSPC`      | `ERROR_DISK_FULL`           |
 * | the file would pass the process's file-size limit       | `EFBIG`       | `ERROR_FILE_TOO_LARGE`      |
 * | another program changed the file under the editor       | `ESTALE`      | `ERROR_FILE_INVALID`        |
 * | any other failed read, write or sync                    | `EIO`         | `ERROR_IO_DEVICE`           |
 *
 * A close whose new metadata was saved, but which then failed to clear the
 * old metadata from the file's free space, also returns false, with the
 * cause of that failure; the next save of the file clears it.
 *
 * @section zelmp4_keys Tag keys and their values
 *
 * addMetadataTagtoMp4() takes one of these nineteen keys. A key is matched
 * by its beginning, without regard to ASCII case: "ALBUM", "albumXYZ" and
 * "album artist" all mean `album`, while "album_artist" and "tracknum" are
 * matched before the shorter keys they begin with. Queued tags are applied in
 * queue order: of two entries for the same item (the same key twice, or
 * `composer` and `writer`), the later wins.
 *
 * | key            | item written            | value                                                     |
 * |----------------|-------------------------|-----------------------------------------------------------|
 * | `album_artist` | `aART` album artist     | text                                                      |
 * | `album`        | `©alb` album            | text                                                      |
 * | `tracknum`     | `trkn` track number     | a number pair: `"x/N"` (x of N), or `"x"` (total kept)    |
 * | `track`        | none                    | accepted and queued; writes nothing                       |
 * | `artist`       | `©ART` artist           | text                                                      |
 * | `comment`      | `©cmt` comment          | text                                                      |
 * | `compilation`  | `cpil` compilation      | a flag: `"yes"` or `"no"`                                 |
 * | `composer`     | `©wrt` composer         | text                                                      |
 * | `created`      | `©day` release date     | text, not parsed: `"2024-05-01"`, `"1999"`                |
 * | `disk`         | `disk` disc number      | a number pair, as `tracknum`                              |
 * | `tool`         | `©too` encoding tool    | text                                                      |
 * | `genre`        | `gnre` or `©gen` genre  | a genre name, or free text                                |
 * | `name`         | `©nam` title            | text                                                      |
 * | `tempo`        | `tmpo` tempo, BPM       | an integer                                                |
 * | `writer`       | `©wrt` composer         | text, as `composer`                                       |
 * | `group`        | `©grp` grouping         | text                                                      |
 * | `cover`        | `covr` cover art        | the value's bytes, NUL included, as the image             |
 * | `encoder`      | `©enc` encoded by       | text                                                      |
 * | `gapless`      | `pgap` gapless playback | a flag, as `compilation`                                  |
 *
 * - Text is written byte for byte, with no trimming and no length limit; an
 *   empty value writes an empty item.
 * - A number pair is read as `sscanf` reads `"%u/%u"`, then `"%u"`: blanks
 *   before a number are skipped, the `/` must follow the first number
 *   directly, and whatever follows the last number read is ignored. Numbers
 *   are kept modulo 65536. A value without a leading number changes nothing.
 * - A flag is `"yes"` or `"no"` in any case; any other value changes nothing.
 * - A genre that equals one of the 84 genre names as a whole, without regard
 *   to ASCII case, sets the genre number (`gnre`): the 80 ID3v1 names, 1
 *   "Blues" to 80 "Hard Rock", then 81 "Folk", 82 "Folk/Rock", 83 "National
 *   Folk" and 84 "Swing". Any other text ("Folk-Rock", "Rock " with a blank)
 *   is written as a free-text genre (`©gen`). Either way the other genre
 *   item is left as it was.
 * - A tempo is the value's leading decimal integer modulo 65536 (`"120 bpm"`
 *   is 120, `"-1"` is 65535); a value without digits sets 0.
 * - A cover queued here is the value text itself; addArtCoverToMp4() adds an
 *   image file.
 *
 * A cover takes the place of the file's first artwork, the one players
 * show; any further artworks stay where they are. Its bytes are stored as they are; their kind (JPEG, PNG, BMP or GIF)
 * is told from their first bytes, and other bytes are stored as an image of
 * undefined kind. An empty image changes nothing.
 *
 * @section zelmp4_chapters Chapter times and the chapter list
 *
 * addchaptersToMp4() reads its time string in one of the forms `"h:m:s.f"`,
 * `"h:m:s:f"` or `"h:m:s"`, tried in that order:
 * - f is a count of milliseconds as written: `"0:00:01.500"` is 1500 ms but
 *   `"0:00:01.5"` is 1005 ms;
 * - no field is limited to 59: `"0:90:00"` is 90 minutes;
 * - blanks before a number are skipped; each `:` or `.` must follow its
 *   number directly; whatever follows the last field is ignored;
 * - the start is computed modulo 2^32 ms;
 * - a string of none of these forms (`"01:30"`, `"abc"`) starts at 0.
 *
 * At save the queued chapters become the file's chapter list:
 * - they are ordered by start (chapters with equal starts in queue order);
 * - the file's first audio or video track gives the length: chapters that
 *   start at or after its end are dropped, and the last chapter ends with it
 *   (a fragmented file's track lasts as long as its `mehd` or its
 *   fragments say; an initialization segment's, as its `sidx` says). Its
 *   end is where players end it: with an edit list shorter than its media
 *   (an AAC encoder's priming), the edit list's, so that the chapters never
 *   make the file longer;
 * - the first chapter begins at 0: when its start is later, it still begins
 *   at 0 and lasts until the second chapter's start, so that every later
 *   chapter keeps its exact start;
 * - each chapter lasts until the next one starts (a chapter whose start
 *   equals the next one's lasts 0 ms);
 * - a title longer than 1023 bytes is cut to at most 1023 bytes, never
 *   inside a UTF-8 sequence.
 *
 * When the file has no audio or video track, or every chapter starts at or
 * after the track's end, its chapters stay as they were.
 */
#ifndef ZEL_MP4_METADATA_H
#define ZEL_MP4_METADATA_H

#include <stdint.h>

/** @brief The major version of this header: a program built against 1.x
 * works with every later 1.x library. */
#define ZELMP4_VERSION_MAJOR 1
/** @brief The minor version of this header: new, compatible additions. */
#define ZELMP4_VERSION_MINOR 0
/** @brief The patch version of this header: fixes only. */
#define ZELMP4_VERSION_PATCH 0
/** @brief The version of this header as text, "MAJOR.MINOR.PATCH". */
#define ZELMP4_VERSION_STRING "1.0.0"

/**
 * @def ZELMP4_CALL
 * @brief The calling convention of every export: `__stdcall` on 32-bit
 * Windows, where the export table names each function in its decorated form
 * (`_createMp4MetadataEditor@4`: an underscore, the name, `@` and the bytes
 * of arguments); the platform's C convention elsewhere.
 */
#if defined(_WIN32) && !defined(_WIN64)
#define ZELMP4_CALL __stdcall
#else
#define ZELMP4_CALL
#endif

/**
 * @def ZELMP4_EXPORT
 * @brief Marks the exports visible outside the module (ELF platforms; on
 * Windows a module definition file names them).
 */
#if defined(_WIN32)
#define ZELMP4_EXPORT
#else
#define ZELMP4_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** @brief A one-byte boolean result: 1 true, 0 false. */
typedef unsigned char zelmp4_bool;

/**
 * @brief Creates the one metadata editor on an MP4 or M4A file and opens the
 * file for modification.
 *
 * The file is not changed until closeMp4MetadataEditor(). While the editor
 * holds the file, no other editor can open it (see @ref zelmp4_threads); if
 * another editor holds it, this waits a few seconds for it.
 *
 * @param path The file's path, NUL-terminated (see @ref zelmp4_paths);
 *        copied.
 * @return False (0), and no editor is created, when path is null or empty,
 *         when the file cannot be opened for reading (it does not exist, or
 *         may not be read), or while an editor exists already (that editor
 *         is left untouched). True (1) when an editor was created. That is
 *         also so when the file can be read but not opened for modification
 *         (it is not an MP4 file, is damaged, may not be written, or another
 *         editor kept it locked past the wait): that editor queues entries
 *         and saves, but writes nothing, and closeMp4MetadataEditor() then
 *         reports false if anything was queued, with the open's cause.
 *         After false, errno holds the cause (see @ref zelmp4_causes).
 */
ZELMP4_EXPORT zelmp4_bool ZELMP4_CALL createMp4MetadataEditor(const char* path);

/**
 * @brief Queues a tag for the editor's file.
 *
 * The value is copied with its NUL; nothing reaches the file before
 * saveMp4Metadata() and closeMp4MetadataEditor(). Each call queues a new
 * entry: entries are never merged, and at save they are applied in queue
 * order.
 *
 * @param key One of the nineteen tag keys, matched by its beginning without
 *        regard to ASCII case (see @ref zelmp4_keys).
 * @param value The value as text, in the form the key takes (see
 *        @ref zelmp4_keys), NUL-terminated; may be empty.
 * @return False when no editor exists or value is null; nothing is queued.
 *         True otherwise, also when key is null, empty or begins with no
 *         accepted key, in which case nothing is queued.
 */
ZELMP4_EXPORT zelmp4_bool ZELMP4_CALL addMetadataTagtoMp4(const char* key, const char* value);

/**
 * @brief Reads an image file whole and queues it as a cover.
 *
 * At save the image takes the place of the file's first artwork, the one
 * players show (any others stay where they are). The bytes are copied and the image file is closed before
 * this returns; they are not examined, and their kind is told from their
 * first bytes (see @ref zelmp4_keys). Each call queues one more cover,
 * applied in queue order. The whole image is held in memory until the
 * editor is closed.
 *
 * @param path The image file's path, NUL-terminated (see
 *        @ref zelmp4_paths); the file may hold at most 2^31 - 1 bytes.
 * @return False, and nothing is queued, when path is null or empty, no
 *         editor exists (the image is then not opened), or the image cannot
 *         be read (it does not exist, may not be read, is too large, or no
 *         memory is left for it). True when the image was queued. An empty
 *         image file is queued too, gives true and changes nothing.
 */
ZELMP4_EXPORT zelmp4_bool ZELMP4_CALL addArtCoverToMp4(const char* path);

/**
 * @brief Queues a chapter that starts at a time given as text.
 *
 * At save the queued chapters replace the file's chapter list (see
 * @ref zelmp4_chapters for how the list is made).
 *
 * @param title The chapter's title, NUL-terminated; copied. Titles over 1023
 *        bytes are cut at save.
 * @param timeString The chapter's start: `"h:m:s.f"`, `"h:m:s:f"` or
 *        `"h:m:s"`, f in milliseconds as written (`"0:00:01.5"` is 1005 ms);
 *        a string of no such form starts at 0 (see @ref zelmp4_chapters).
 * @return False when no editor exists; nothing is queued. True otherwise,
 *         also when title or timeString is null or empty, in which case
 *         nothing is queued.
 */
ZELMP4_EXPORT zelmp4_bool ZELMP4_CALL addchaptersToMp4(const char* title, const char* timeString);

/**
 * @brief Queues a chapter that starts at a number of milliseconds.
 *
 * As addchaptersToMp4(), with the start given as a number: the values that
 * chapterDurationAtIndex() reports fit here unchanged.
 *
 * @param title The chapter's title, NUL-terminated; copied. Titles over 1023
 *        bytes are cut at save.
 * @param startMs The chapter's start in milliseconds from the beginning of
 *        the presentation. Only its low 32 bits are kept: 2^32 + 5000 starts
 *        at 5000 ms, and -1 at 4294967295 ms.
 * @return False when no editor exists; nothing is queued. True otherwise,
 *         also when title is null or empty, in which case nothing is queued.
 */
ZELMP4_EXPORT zelmp4_bool ZELMP4_CALL addchaptersToMp4Ex(const char* title, int64_t startMs);

/**
 * @brief Applies every queued tag, then every queued chapter, to the
 * editor's open file.
 *
 * The changes are made in memory; the file on disk changes in
 * closeMp4MetadataEditor(), which also reports whether that write
 * succeeded. The queue stays: a later save applies the whole queue again,
 * with whatever was queued since, so save once, just before closing.
 *
 * @return False when no editor exists. True otherwise, also when the editor
 *         holds no file (nothing is then applied).
 */
ZELMP4_EXPORT zelmp4_bool ZELMP4_CALL saveMp4Metadata(void);

/**
 * @brief Writes what was saved to the file, closes it and destroys the
 * editor.
 *
 * The write leaves a complete, readable file at every instant (see
 * @ref zelmp4_files). Whatever the result, the editor is gone afterwards, its
 * lock released, and a new one can be created.
 *
 * @return False when no editor exists. False also when changes were queued
 *         for the file but could not be written, and the file keeps its old
 *         metadata (or, when a step failed after the new metadata was
 *         already durable, shows the new metadata): when the open for modification had failed (the file is
 *         not an MP4 file, may not be written, or was locked by another
 *         editor past the wait), or when the save failed (the disk is full,
 *         a file size limit was reached, an I/O error occurred, or another
 *         program changed the file while the editor held it). True
 *         otherwise: the saved changes are in the file, nothing was
 *         queued, or the editor held its file and nothing was saved (which
 *         writes nothing). After false, errno holds the cause (see
 *         @ref zelmp4_causes).
 */
ZELMP4_EXPORT zelmp4_bool ZELMP4_CALL closeMp4MetadataEditor(void);

/**
 * @brief Creates the one chapter reader, holding no chapters.
 *
 * @return True when the reader was created; false when one exists already,
 *         which is left untouched.
 */
ZELMP4_EXPORT zelmp4_bool ZELMP4_CALL createMp4ChapterGetter(void);

/**
 * @brief Reads the chapter list of an MP4 or M4A file into the reader.
 *
 * Every call first drops the previous list, whatever it then returns, and
 * closes the file read before. The list comes from the file's QuickTime
 * chapter track, or, when it has none, from its Nero chapter list. The
 * file is opened for reading only and never changed; the reader holds it
 * open until the next call or closeMp4ChapterGetter().
 *
 * @param path The file's path, NUL-terminated (see @ref zelmp4_paths).
 * @return 0 on success, also for a file without chapters (or whose
 *         chapter list is damaged): mp4ChapterCount() then gives 0. -1 when
 *         path is null or empty, or no memory is left. -3 when no reader
 *         exists (nothing is opened). -4 when the file cannot be opened as an
 *         MP4 file (it does not exist, may not be read, is not an MP4 file,
 *         an image or a media segment, is cut short or damaged, a read of
 *         it failed, or a save kept it past the wait). After -1 and -4 the
 *         list is empty. On any negative result errno holds the cause
 *         (see @ref zelmp4_causes).
 */
ZELMP4_EXPORT int32_t ZELMP4_CALL parseChapter(const char* path);

/**
 * @brief The number of chapters the last parseChapter() read.
 *
 * @return The count, 0 or more; 0 when no reader exists.
 */
ZELMP4_EXPORT int32_t ZELMP4_CALL mp4ChapterCount(void);

/**
 * @brief The START of a chapter in milliseconds, despite the function's
 * name.
 *
 * The first chapter starts at 0, and each later one at the sum of the
 * durations of the chapters before it, modulo 2^32. The last chapter's
 * duration enters no value.
 *
 * @param index The chapter's index, 0 to mp4ChapterCount() - 1.
 * @return The start in milliseconds, 0 to 2^32 - 1; 0 for an index out of
 *         range (negative included) or when no reader exists.
 */
ZELMP4_EXPORT int64_t ZELMP4_CALL chapterDurationAtIndex(int32_t index);

/**
 * @brief The title of a chapter.
 *
 * @param index The chapter's index, 0 to mp4ChapterCount() - 1.
 * @return The NUL-terminated title, at most 1023 bytes, as the file stores
 *         it (see @ref zelmp4_text); an empty title is an empty string.
 *         Owned by the reader: valid until the next parseChapter() or
 *         closeMp4ChapterGetter(); neither free nor change it. Null for an
 *         index out of range (negative included) or when no reader exists.
 */
ZELMP4_EXPORT const char* ZELMP4_CALL chapterTitleAtIndex(int32_t index);

/**
 * @brief Destroys the reader, with its chapters and titles, and closes the
 * file it read.
 *
 * @return True in every case, also when no reader exists.
 */
ZELMP4_EXPORT zelmp4_bool ZELMP4_CALL closeMp4ChapterGetter(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_MP4_METADATA_H */
