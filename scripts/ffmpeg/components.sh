# Sourced by scripts/ffmpeg/build.sh (Linux) and scripts/windows/build-ffmpeg.sh
# (Windows): the FFmpeg version both build and the configure options they share.
# Nothing is in but what tavrin, its tests and its benchmarks ask of ffmpeg, ffprobe
# and ffplay, what FFmpeg inserts by itself, and the common kinds of footage; every
# external library is named by the build script of its platform.
# shellcheck shell=bash disable=SC2034,SC2054  # variables for the sourcing scripts; commas for configure
FFMPEG_VERSION=9.0.2

FFMPEG_COMPONENTS=(
  --disable-everything --disable-autodetect --disable-network --disable-doc --disable-debug
  --disable-shared --enable-static --enable-gpl
  --enable-ffmpeg --enable-ffprobe
  # Files, standard input and output (stills to "-", -progress pipe:1), filter graphs as input.
  --enable-protocol=file,pipe
  --enable-indev=lavfi
  # The render, stills, preview and pause scan (src/render, src/thumbs, src/preview,
  # src/silence), the fixtures (tests/support, tests/*, bench/); what ffmpeg and ffplay
  # insert themselves: rotation, trims, crop, conversions of size, pixel and sample format.
  --enable-filter=scale,crop,pad,fps,setsar,setpts,format,concat
  --enable-filter=aformat,asetpts,aresample,silencedetect,volume,apad,tpad
  # The joins' fades, the loudness measure and the true-peak limiter (src/render, src/loudness).
  --enable-filter=afade,ebur128,alimiter
  # The shot check's detectors of black, frozen pictures and hard cuts (src/shots).
  --enable-filter=blackdetect,freezedetect,scdet,metadata
  --enable-filter=null,anull,copy,acopy,trim,atrim,transpose,hflip,vflip,rotate,geq,split,asplit
  --enable-filter=testsrc,testsrc2,nullsrc,color,sine,anullsrc
  # What the render, the tests and the benchmarks encode: H.264 and AAC, stills, raw
  # frames and sound (the render's batches hand on raw frames and float samples);
  # ffmpeg's own choice for video into the null muxer.
  --enable-encoder=libx264,aac,png,rawvideo,pcm_s16le,pcm_f32le,wrapped_avframe
  --enable-muxer=mp4,mov,ipod,matroska,webm,avi,mpegts,nut,wav,adts,null,image2,image2pipe,rawvideo,pcm_f32le
  # Footage people bring: MP4/MOV, Matroska/WebM, AVI, MPEG transport and program
  # streams, sound files; the concat list (bench), stills as input.
  --enable-demuxer=mov,matroska,avi,mpegts,mpegps,mpegvideo,m4v,wav,mp3,flac,ogg,aac,nut,concat
  --enable-demuxer=image2,image2pipe,image_png_pipe,rawvideo,pcm_f32le
  --enable-decoder=h264,hevc,mpeg4,mpeg2video,mpeg1video,vp8,vp9,prores,mjpeg,png,rawvideo
  --enable-decoder=aac,mp3,mp3float,mp2,mp2float,ac3,eac3,opus,vorbis,flac
  --enable-decoder=pcm_s16le,pcm_s16be,pcm_s24le,pcm_s24be,pcm_s32le,pcm_s32be,pcm_f32le,pcm_f32be
  --enable-decoder=pcm_f64le,pcm_u8,pcm_s8,pcm_alaw,pcm_mulaw
  # The pictures of -f lavfi arrive as wrapped frames.
  --enable-decoder=wrapped_avframe
  # Cutting at any point, remuxing with -c copy, probing.
  --enable-parser=h264,hevc,aac,mpeg4video,mpegvideo,vp8,vp9,av1,opus,vorbis,flac,ac3,mpegaudio,png,mjpeg
  --enable-bsf=h264_mp4toannexb,hevc_mp4toannexb,aac_adtstoasc,vp9_superframe,vp9_superframe_split
  --enable-bsf=av1_frame_split,extract_extradata,null
)

# The start of a cached build, shared by both build scripts: makes DEST ours, waits for
# any build of it running meanwhile (whoever waited finds the stamp made and prints
# DEST/bin, as when the stamp is there at once), then sends all output to DEST/build.log
# (the script's own standard output and error stay on 3 and 4) and, should the build
# fail, puts the end of that log on standard error, named by WHO.
# Usage: begin_cached_build WHO DEST STAMP
begin_cached_build() {
  local who=$1 dest=$2 stamp=$3
  if [ -f "$stamp" ]; then
    echo "$dest/bin"
    exit 0
  fi
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  if ! mkdir -p "$dest" 2>/dev/null || [ ! -w "$dest" ]; then
    "${sudo[@]}" mkdir -p "$dest"
    "${sudo[@]}" chown "$(id -u):$(id -g)" "$(dirname "$dest")" "$dest"
  fi
  exec 9>"$dest/.lock"
  flock 9
  if [ -f "$stamp" ]; then
    echo "$dest/bin"
    exit 0
  fi
  BUILD_LOG=$dest/build.log
  BUILD_WHO=$who
  exec 3>&1 4>&2 >"$BUILD_LOG" 2>&1
  trap tell_build_failure EXIT
  set -x
}

tell_build_failure() {
  local status=$?
  { set +x; } 2>/dev/null
  [ $status -eq 0 ] && return
  echo "$BUILD_WHO: building FFmpeg $FFMPEG_VERSION failed (exit status $status); the end of $BUILD_LOG:" >&4
  tail -n 40 "$BUILD_LOG" >&4
}
