"""The library works with the interpreter lock let go, so threads that edit
different files run at once; calls on one shared file take turns."""

import threading

import zelmp4

from readers import mutagen_tags


def run_thread(body):
    outcome = {}

    def target():
        try:
            outcome["result"] = body()
        except BaseException as error:  # handed to the test's thread
            outcome["error"] = error

    thread = threading.Thread(target=target, daemon=True)
    thread.start()
    return thread, outcome


def test_a_thread_waiting_inside_the_library_does_not_stop_the_others(sample):
    first_path, other_path = sample("tagged_cover.m4a"), sample("tagged_cover.m4a", "other.m4a")
    holder = zelmp4.open(first_path, edit=True)
    entering = threading.Event()
    order = []

    def second_editor():
        entering.set()
        with zelmp4.open(first_path, edit=True, wait=30) as f:  # waits in C for the holder's lock
            order.append("second editor in")
            f.tags["artist"] = "Second"
            f.save()

    thread, outcome = run_thread(second_editor)
    entering.wait(10)
    thread.join(0.3)  # time for the thread to reach the library's wait
    # Were the interpreter lock held through that wait, nothing below would
    # run until the wait ran out, and the second editor would find the file busy.
    with zelmp4.open(other_path, edit=True) as other:
        other.tags["title"] = "Other"
        other.save()
    holder.tags["title"] = "First"
    holder.save()
    order.append("holder out")
    holder.close()
    thread.join(60)
    assert "error" not in outcome, outcome
    assert order == ["holder out", "second editor in"]
    assert mutagen_tags(first_path)["\u00a9nam"] == ["First"] and mutagen_tags(first_path)["\u00a9ART"] == ["Second"]
    assert mutagen_tags(other_path)["\u00a9nam"] == ["Other"]


def test_one_file_saves_while_another_files_save_is_held_in_its_callback(sample):
    slow_path, quick_path = sample("aac_faststart.m4a"), sample("tagged_cover.m4a")
    in_save, release = threading.Event(), threading.Event()

    def slow_save():
        with zelmp4.open(slow_path, edit=True) as f:
            f.tags["title"] = "Slow"
            f.save(progress=lambda copied, total: (in_save.set(), release.wait(30)))

    thread, outcome = run_thread(slow_save)
    assert in_save.wait(30)
    with zelmp4.open(quick_path, edit=True) as f:
        f.tags["title"] = "Quick"
        f.save()
    assert thread.is_alive()  # still inside its save
    release.set()
    thread.join(60)
    assert "error" not in outcome, outcome
    assert mutagen_tags(slow_path)["\u00a9nam"] == ["Slow"] and mutagen_tags(quick_path)["\u00a9nam"] == ["Quick"]


def test_threads_sharing_one_file_take_turns(sample):
    path = sample("tagged_cover.m4a")
    with zelmp4.open(path, edit=True) as f:

        def work(n):
            for i in range(50):
                f.tags["comment"] = f"{n}-{i}"
                assert f.tags["album"] == "Old Album" and len(f.items) == 9

        threads = [run_thread(lambda n=n: work(n)) for n in range(4)]
        for thread, outcome in threads:
            thread.join(60)
            assert "error" not in outcome, outcome
        assert f.pending == 200
        f.save()
        assert f.tags["comment"].endswith("-49")
