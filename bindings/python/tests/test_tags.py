"""Tags by key name, alias and item code, in every value form, as the
binding reads them back and as mutagen reads them; raw items."""

import pytest
import zelmp4

from readers import mutagen_tags

# name used, value set, value read back, mutagen's item and value
FORMS = [
    ("title", "Hello \u2603", "Hello \u2603", "\u00a9nam", ["Hello \u2603"]),
    ("ALBUMARTIST", "Band", "Band", "aART", ["Band"]),
    ("\u00a9alb", "Record", "Record", "\u00a9alb", ["Record"]),
    ("comment", ["one", "two"], "one", "\u00a9cmt", ["one", "two"]),
    ("bpm", 128, 128, "tmpo", [128]),
    ("media_kind", "audiobook", 2, "stik", [2]),
    ("tracknum", (3, 12), (3, 12), "trkn", [(3, 12)]),
    ("disc", 2, (2, 0), "disk", [(2, 0)]),
    ("compilation", True, True, "cpil", True),
    ("gapless", False, False, "pgap", False),
    ("genre", "Jazz", "Jazz", "\u00a9gen", ["Jazz"]),
]


@pytest.mark.parametrize("name, value, read, item, peer_value", FORMS, ids=[row[0] for row in FORMS])
def test_each_form_is_written_and_read_back(sample, name, value, read, item, peer_value):
    path = sample("aac_faststart.m4a")
    with zelmp4.open(path, edit=True) as f:
        f.tags[name] = value
        assert name not in f.tags  # reads show the file as last saved
        f.save()
        assert f.tags[name] == read
    with zelmp4.open(path) as f:
        assert f.tags[name] == read
        assert type(f.tags[name]) is type(read)
    assert mutagen_tags(path)[item] == peer_value


def test_iteration_gives_the_keys_the_file_holds_and_skips_unnamed_items(sample):
    path = sample("tagged_cover.m4a")
    with zelmp4.open(path, edit=True) as f:
        f.set_item("----:org.example:UNNAMED", "x")
        f.tags["bpm"] = 90
        f.save()
        assert list(f.tags) == ["name", "artist", "album", "genre", "tracknum", "disk", "created", "cover", "comment",
                                "tempo"]
        assert dict(f.tags)["tempo"] == 90 and len(f.tags) == 10
        assert "----:org.example:UNNAMED" in [item.key for item in f.items]


def test_deleting_removes_every_item_of_the_key(sample):
    path = sample("tagged_cover.m4a")
    with zelmp4.open(path, edit=True) as f:
        f.set_item("gnre", b"\x00\x08", zelmp4.DataType.INTEGER)  # an ID3 genre number
        f.remove_item("\u00a9gen")
        f.save()
        assert f.tags["genre"] == "Hip-Hop"  # number 8 is the eighth ID3 genre
        del f.tags["genre"]
        del f.tags["title"]
        del f.tags["lyrics"]  # not in the file: nothing to do, nothing raised
        f.save()
        assert [item.key for item in f.items if item.key in ("\u00a9gen", "gnre", "\u00a9nam")] == []
        assert f.tags.get("genre") is None and f.tags["artist"] == "Old Artist"
    assert "\u00a9nam" not in mutagen_tags(path)


def test_unknown_names_raise_key_error_for_every_use(sample):
    with zelmp4.open(sample("tagged_cover.m4a"), edit=True) as f:
        for use in (lambda: f.tags["titel"], lambda: f.tags.__setitem__("titel", "x"),
                    lambda: f.tags.__delitem__("titel")):
            with pytest.raises(KeyError) as raised:
                use()
            assert isinstance(raised.value, zelmp4.MissingKeyError) and raised.value.status == 5
            assert "'titel'" in str(raised.value)
        with pytest.raises(zelmp4.MissingKeyError):
            f.tags["----:org.example:X"]  # freeform items are File.items', not a key's
        assert "titel" not in f.tags and f.tags.get("titel", "none") == "none"
        assert f.pending == 0


def test_an_item_stored_in_another_form_is_left_out_of_the_mapping(sample):
    path = sample("tagged_cover.m4a")
    with zelmp4.open(path, edit=True) as f:
        f.set_item("tmpo", "fast")  # text where players expect a number
        f.tags["title"] = "Kept"
        f.save()
    with zelmp4.open(path) as f:
        with pytest.raises(zelmp4.InvalidArgumentError):
            f.tags["tempo"]
        tags = dict(f.tags)
        assert "tempo" not in tags and tags["name"] == "Kept"
        assert [v.data for item in f.items if item.key == "tmpo" for v in item.values] == [b"fast"]


def test_raw_items_carry_freeform_names_several_values_and_any_type(sample):
    path = sample("aac_faststart.m4a")
    with zelmp4.open(path, edit=True) as f:
        f.set_item("----:com.apple.iTunes:MOOD", ["calm", "warm"])
        f.set_item("----:org.example:BLOB", b"\x00\x01\xff", type=0x4242)
        f.save()
        items = {item.key: item for item in f.items}
    mood, blob = items["----:com.apple.iTunes:MOOD"], items["----:org.example:BLOB"]
    assert (mood.code, mood.mean, mood.name) == (b"----", "com.apple.iTunes", "MOOD")
    assert [(v.type, v.data) for v in mood.values] == [(zelmp4.DataType.UTF8, b"calm"), (zelmp4.DataType.UTF8, b"warm")]
    assert [(v.type, v.data) for v in blob.values] == [(0x4242, b"\x00\x01\xff")]
    assert mutagen_tags(path)["----:com.apple.iTunes:MOOD"] == [b"calm", b"warm"]

    # Values of several types in one item, as File.items reads them.
    with zelmp4.open(path, edit=True) as f:
        f.set_item("----:org.example:BLOB", blob.values + (zelmp4.Value(zelmp4.DataType.UTF8, b"text"), zelmp4.Value(0, b"")))
        f.save()
        copied = next(item for item in f.items if item.key == "----:org.example:BLOB")
    assert [(v.type, v.data) for v in copied.values] == [(0x4242, b"\x00\x01\xff"), (1, b"text"), (0, b"")]

    with zelmp4.open(path, edit=True) as f:
        f.remove_item("----:org.example:BLOB")
        f.save()
        assert [item.key for item in f.items] == ["----:com.apple.iTunes:MOOD"]
        f.remove_all_items()
        f.save()
        assert f.items == []


def test_key_table_is_the_librarys():
    keys = {key.name: key for key in zelmp4.keys()}
    assert keys["name"].item_key == "\u00a9nam" and "title" in keys["name"].aliases
    assert zelmp4.find_key("BPM") == keys["tempo"] and keys["tempo"].form == zelmp4.ValueForm.INTEGER
    assert keys["media_kind"].value_names["audiobook"] == 2
