// The seam between the library and its MP4 container layer.
//
// The editor and the chapter reader call exactly the functions and types
// declared here, with MP4v2's names, signatures and meaning. With
// ZEL_SYSTEM_MP4V2 the system's MP4v2 provides them; otherwise the project's
// own layer under src/mp4/ does. Code above the seam uses nothing else.
#pragma once

#ifdef ZEL_SYSTEM_MP4V2
#include <mp4v2/mp4v2.h>
#else

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* MP4FileHandle;
typedef uint32_t MP4TrackId;
typedef uint64_t MP4Duration;

#define MP4_INVALID_FILE_HANDLE ((MP4FileHandle)0)
#define MP4_INVALID_TRACK_ID ((MP4TrackId)0)
#define MP4_INVALID_DURATION ((MP4Duration)-1)

#define MP4V2_CHAPTER_TITLE_MAX 1023

typedef struct MP4TagTrack_s {
    uint16_t index;
    uint16_t total;
} MP4TagTrack;

typedef struct MP4TagDisk_s {
    uint16_t index;
    uint16_t total;
} MP4TagDisk;

typedef enum MP4TagArtworkType_e {
    MP4_ART_UNDEFINED = 0,
    MP4_ART_BMP = 1,
    MP4_ART_GIF = 2,
    MP4_ART_JPEG = 3,
    MP4_ART_PNG = 4
} MP4TagArtworkType;

typedef struct MP4TagArtwork_s {
    void* data;
    uint32_t size;
    MP4TagArtworkType type;
} MP4TagArtwork;

// A tag set: read-only views, null when the item is absent. The layer owns
// every pointer; they stay valid until the next setter of the same field or
// MP4TagsFree.
typedef struct MP4Tags_s {
    void* __handle;  // the layer's private state

    const char* name;
    const char* artist;
    const char* albumArtist;
    const char* album;
    const char* grouping;
    const char* composer;
    const char* comments;
    const char* genre;
    const uint16_t* genreType;
    const char* releaseDate;
    const MP4TagTrack* track;
    const MP4TagDisk* disk;
    const uint16_t* tempo;
    const uint8_t* compilation;
    const char* encodingTool;
    const char* encodedBy;
    const uint8_t* gapless;
    const uint32_t* genreID;

    const MP4TagArtwork* artwork;
    uint32_t artworkCount;
} MP4Tags;

typedef struct MP4Chapter_s {
    MP4Duration duration;  // milliseconds
    char title[MP4V2_CHAPTER_TITLE_MAX + 1];
} MP4Chapter_t;

typedef enum MP4ChapterType_e {
    MP4ChapterTypeNone = 0,
    MP4ChapterTypeAny = 1,
    MP4ChapterTypeQt = 2,
    MP4ChapterTypeNero = 4
} MP4ChapterType;

// Files.
MP4FileHandle MP4Read(const char* fileName);
MP4FileHandle MP4Modify(const char* fileName, uint32_t flags);
void MP4Close(MP4FileHandle hFile, uint32_t flags);
void MP4Free(void* p);

// Tracks.
uint32_t MP4GetNumberOfTracks(MP4FileHandle hFile, const char* type, uint8_t subType);
MP4TrackId MP4FindTrackId(MP4FileHandle hFile, uint16_t index, const char* type, uint8_t subType);
const char* MP4GetTrackType(MP4FileHandle hFile, MP4TrackId trackId);
uint32_t MP4GetTrackTimeScale(MP4FileHandle hFile, MP4TrackId trackId);
MP4Duration MP4GetTrackDuration(MP4FileHandle hFile, MP4TrackId trackId);

// Tags.
const MP4Tags* MP4TagsAlloc(void);
bool MP4TagsFetch(const MP4Tags* tags, MP4FileHandle hFile);
bool MP4TagsStore(const MP4Tags* tags, MP4FileHandle hFile);
void MP4TagsFree(const MP4Tags* tags);

bool MP4TagsSetName(const MP4Tags*, const char*);
bool MP4TagsSetArtist(const MP4Tags*, const char*);
bool MP4TagsSetAlbumArtist(const MP4Tags*, const char*);
bool MP4TagsSetAlbum(const MP4Tags*, const char*);
bool MP4TagsSetGrouping(const MP4Tags*, const char*);
bool MP4TagsSetComposer(const MP4Tags*, const char*);
bool MP4TagsSetComments(const MP4Tags*, const char*);
bool MP4TagsSetGenre(const MP4Tags*, const char*);
bool MP4TagsSetReleaseDate(const MP4Tags*, const char*);
bool MP4TagsSetEncodingTool(const MP4Tags*, const char*);
bool MP4TagsSetEncodedBy(const MP4Tags*, const char*);
bool MP4TagsSetTrack(const MP4Tags*, const MP4TagTrack*);
bool MP4TagsSetDisk(const MP4Tags*, const MP4TagDisk*);
bool MP4TagsSetTempo(const MP4Tags*, const uint16_t*);
bool MP4TagsSetGenreType(const MP4Tags*, const uint16_t*);
bool MP4TagsSetGenreID(const MP4Tags*, const uint32_t*);
bool MP4TagsSetCompilation(const MP4Tags*, const uint8_t*);
bool MP4TagsSetGapless(const MP4Tags*, const uint8_t*);
bool MP4TagsAddArtwork(const MP4Tags*, MP4TagArtwork*);
bool MP4TagsSetArtwork(const MP4Tags*, uint32_t index, MP4TagArtwork*);
bool MP4TagsRemoveArtwork(const MP4Tags*, uint32_t index);

// Generic iTunes items: any item by its code, freeform `----` items by
// their meaning (`mean`) and name. A code is four bytes and a NUL (© is the
// byte 0xA9). Lists and items from these calls are released with
// MP4ItmfItemListFree and MP4ItmfItemFree.
typedef enum MP4ItmfBasicType_e {
    MP4_ITMF_BT_IMPLICIT = 0,
    MP4_ITMF_BT_UTF8 = 1,
    MP4_ITMF_BT_UTF16 = 2,
    MP4_ITMF_BT_SJIS = 3,
    MP4_ITMF_BT_HTML = 6,
    MP4_ITMF_BT_XML = 7,
    MP4_ITMF_BT_UUID = 8,
    MP4_ITMF_BT_ISRC = 9,
    MP4_ITMF_BT_MI3P = 10,
    MP4_ITMF_BT_GIF = 12,
    MP4_ITMF_BT_JPEG = 13,
    MP4_ITMF_BT_PNG = 14,
    MP4_ITMF_BT_URL = 15,
    MP4_ITMF_BT_DURATION = 16,
    MP4_ITMF_BT_DATETIME = 17,
    MP4_ITMF_BT_GENRES = 18,
    MP4_ITMF_BT_INTEGER = 21,
    MP4_ITMF_BT_RIAA_PA = 24,
    MP4_ITMF_BT_UPC = 25,
    MP4_ITMF_BT_BMP = 27,
    MP4_ITMF_BT_UNDEFINED = 255
} MP4ItmfBasicType;

typedef struct MP4ItmfData_s {
    uint8_t typeSetIdentifier;  // always 0
    MP4ItmfBasicType typeCode;
    uint32_t locale;
    uint8_t* value;  // may be null
    uint32_t valueSize;
} MP4ItmfData;

typedef struct MP4ItmfDataList_s {
    MP4ItmfData* elements;
    uint32_t size;
} MP4ItmfDataList;

typedef struct MP4ItmfItem_s {
    void* __handle;  // the layer's private state: which item of the file this is
    char* code;
    char* mean;  // a freeform item's meaning; null otherwise
    char* name;  // a freeform item's name; null otherwise
    MP4ItmfDataList dataList;
} MP4ItmfItem;

typedef struct MP4ItmfItemList_s {
    MP4ItmfItem* elements;
    uint32_t size;
} MP4ItmfItemList;

MP4ItmfItem* MP4ItmfItemAlloc(const char* code, uint32_t numData);
void MP4ItmfItemFree(MP4ItmfItem* item);
void MP4ItmfItemListFree(MP4ItmfItemList* itemList);
MP4ItmfItemList* MP4ItmfGetItems(MP4FileHandle hFile);
MP4ItmfItemList* MP4ItmfGetItemsByCode(MP4FileHandle hFile, const char* code);
MP4ItmfItemList* MP4ItmfGetItemsByMeaning(MP4FileHandle hFile, const char* meaning, const char* name);
bool MP4ItmfAddItem(MP4FileHandle hFile, const MP4ItmfItem* item);
bool MP4ItmfRemoveItem(MP4FileHandle hFile, const MP4ItmfItem* item);

// Chapters.
MP4ChapterType MP4GetChapters(MP4FileHandle hFile, MP4Chapter_t** chapterList, uint32_t* chapterCount,
                              MP4ChapterType fromChapterType);
// An initialization segment (`mvex`, and no `moof` or `mdat` in the file)
// gets no chapter track, whose samples would give it an `mdat`: asked for
// both forms, it gets the Nero list alone and the call returns
// MP4ChapterTypeNero; asked for the QuickTime form alone, MP4ChapterTypeNone.
MP4ChapterType MP4SetChapters(MP4FileHandle hFile, MP4Chapter_t* chapterList, uint32_t chapterCount,
                              MP4ChapterType toChapterType);

#ifdef __cplusplus
}
#endif

#endif  // ZEL_SYSTEM_MP4V2
