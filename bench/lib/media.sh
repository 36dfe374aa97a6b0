# Sourced by the benchmark scripts: media they make once and keep (under
# bench/work*, which git ignores), and the build of one benchmark.
quiet=(-hide_banner -loglevel error -nostdin -y)

# make_moov_pair LAST FIRST FFMPEG-INPUT-AND-CODEC-ARGS...: LAST as ffmpeg
# writes it (`moov` after the media), FIRST the same streams with `moov` in
# front. Each is written under a temporary name first, so an interrupted run
# leaves no half file behind that a later run would take as made.
make_moov_pair() {
    local last=$1 first=$2
    shift 2
    local part="${last%.*}.part.${last##*.}"
    if [ ! -s "$last" ]; then
        echo "making $last"
        ffmpeg "${quiet[@]}" "$@" "$part"
        mv "$part" "$last"
    fi
    if [ ! -s "$first" ]; then
        ffmpeg "${quiet[@]}" -i "$last" -map 0 -c copy -movflags +faststart "$part"
        mv "$part" "$first"
    fi
}

# make_noise_jpeg PATH: noise does not compress, so 576x576 at high quality
# comes to about 300 KB.
make_noise_jpeg() {
    [ -s "$1" ] && return
    ffmpeg "${quiet[@]}" -f lavfi \
        -i "nullsrc=s=576x576,geq=lum='random(1)*255':cb='random(2)*255':cr=128,format=yuvj420p" \
        -frames:v 1 -q:v 2 "$1"
}

# build_bench SOURCE-TREE BUILD-DIR TARGET: a release build of one benchmark
# (ZEL_BENCH_JOBS parallel jobs, default 4: the machine may be shared).
build_bench() {
    cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DZEL_BUILD_BENCH=ON -DZEL_BUILD_TESTS=OFF \
        -DZEL_BUILD_TOOLS=OFF >/dev/null
    cmake --build "$2" --target "$3" -j"${ZEL_BENCH_JOBS:-4}" >/dev/null
}
