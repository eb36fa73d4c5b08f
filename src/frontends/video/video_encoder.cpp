// The video module: the encoder of video_encoder.h written with FFmpeg's
// libraries.
#include "frontends/record/video_encoder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <numeric>
#include <string>

#include "frontends/record/containers.h"
#include "frontends/record/video_writer.h"
#include "frontends/video/picture_scaler.h"
#include "platform/host/host_files.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace frontends {

namespace {

// The VGA's frame rate in the 400-line modes: 31 468.75 lines a second over
// 449 lines a frame.
constexpr AVRational kRetraceRate = {125875, 1796};

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct Encoder {
  VideoSettings settings;
  std::string path;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* picture = nullptr;  // the converted picture on screen
  AVFrame* sound = nullptr;    // one encoder frame of samples
  AVPacket* packet = nullptr;
  SwrContext* resampler = nullptr;
  AVAudioFifo* fifo = nullptr;
  std::unique_ptr<PictureScaler> scaler;
  host::Frame shown;  // the source of `picture`
  bool havePicture = false;
  int64_t nextFrame = 0;  // at a chosen rate: the next output frame's number
  uint64_t lastPts = 0;   // at the VGA's rate: the last frame's time
  int64_t samplesSent = 0;
  bool headerWritten = false;
  std::string error;

  ~Encoder() {
    CloseFile();
    avformat_free_context(format);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    av_frame_free(&picture);
    av_frame_free(&sound);
    av_packet_free(&packet);
    swr_free(&resampler);
    if (fifo) av_audio_fifo_free(fifo);
  }

  // The file, made as every output file is (never written through a link
  // planted at its name), and FFmpeg's writes and seeks on it.
  int fd = -1;

  static int WriteTo(void* opaque, uint8_t* data, int size) {
    int fd = *static_cast<int*>(opaque);
    for (int done = 0; done < size;) {
      ssize_t n = ::write(fd, data + done, static_cast<size_t>(size - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return AVERROR(n < 0 ? errno : ENOSPC);
      done += static_cast<int>(n);
    }
    return size;
  }

  static int64_t SeekIn(void* opaque, int64_t offset, int whence) {
    int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
      struct stat st;
      return fstat(fd, &st) == 0 ? st.st_size : AVERROR(errno);
    }
    off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
  }

  bool OpenFile() {
    std::string why;
    fd = host::CreateFileSafely(path, why);
    if (fd < 0) {
      if (why.compare(0, path.size() + 2, path + ": ") == 0) why.erase(0, path.size() + 2);
      return Fail(why);
    }
    constexpr int kBufferBytes = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    format->pb = buffer ? avio_alloc_context(buffer, kBufferBytes, 1, &fd, nullptr, WriteTo, SeekIn) : nullptr;
    if (!format->pb) {
      av_free(buffer);
      return Fail("no memory for the file's buffer");
    }
    return true;
  }

  // Writes what FFmpeg still holds and closes the file; false when that
  // failed (errno says why).
  bool CloseFile() {
    bool ok = true;
    if (format && format->pb) {
      avio_flush(format->pb);
      ok = format->pb->error >= 0;
      if (!ok) errno = AVUNERROR(format->pb->error);
      av_freep(&format->pb->buffer);
      avio_context_free(&format->pb);
    }
    if (fd >= 0) {
      if (::close(fd) != 0 && ok) ok = false;
      fd = -1;
    }
    return ok;
  }

  bool Fail(const std::string& why) {
    if (error.empty()) error = why;
    return false;
  }
  bool FailAv(const std::string& what, int code) { return Fail(what + ": " + AvError(code)); }

  AVCodecContext* NewEncoder(const char* name, const AVCodec*& codec) {
    codec = avcodec_find_encoder_by_name(name);
    if (!codec) {
      Fail(std::string("this FFmpeg has no ") + name + " encoder");
      return nullptr;
    }
    return avcodec_alloc_context3(codec);
  }

  bool OpenVideo(const Container& c) {
    const AVCodec* codec = nullptr;
    video = NewEncoder(settings.lossless ? c.losslessVideo : c.video, codec);
    if (!video) return false;
    video->width = settings.width;
    video->height = settings.height;
    // Shown at 4:3 whatever the size: pixels (4 H) : (3 W).
    int gcd = std::gcd(4 * settings.height, 3 * settings.width);
    video->sample_aspect_ratio = {4 * settings.height / gcd, 3 * settings.width / gcd};
    if (settings.fps > 0) {
      video->time_base = {1, settings.fps};
      video->framerate = {settings.fps, 1};
    } else {
      video->time_base = {1, static_cast<int>(host::kPitHz)};
      video->framerate = kRetraceRate;
    }
    // A key frame every two seconds: where a player can start, and the
    // fragments of the MP4.
    video->gop_size = 2 * (settings.fps > 0 ? settings.fps : 70);
    if (settings.lossless) {
      // The VGA's RGB, unchanged: H.264 at quantiser 0 in 4:4:4 RGB. The
      // fastest preset: a still screen costs nearly nothing between key
      // frames, which FFV1 (key frames only) cannot say.
      video->pix_fmt = AV_PIX_FMT_BGR0;
      av_opt_set(video->priv_data, "preset", "ultrafast", 0);
      av_opt_set_int(video->priv_data, "qp", 0, 0);
    } else {
      video->pix_fmt = AV_PIX_FMT_YUV420P;
      video->color_range = AVCOL_RANGE_MPEG;
      video->colorspace = AVCOL_SPC_BT709;
      video->color_primaries = AVCOL_PRI_BT709;
      video->color_trc = AVCOL_TRC_BT709;
      if (std::strcmp(codec->name, "libx264") == 0) {
        // The fastest preset with CABAC, the 8x8 transform (High profile)
        // and the deblocking filter back on: most of a frame is the frame
        // before, which the fastest analysis finds as well as a slow one.
        // Two threads and no frames held for them beyond the encoder's own
        // keep a session with its WAV under 100 MB (a 1280x960 frame holds
        // 1.8 MB), at five times real time or more on two processors.
        av_opt_set(video->priv_data, "preset", "ultrafast", 0);
        av_opt_set(video->priv_data, "x264-params", "sync-lookahead=0:8x8dct=1:cabac=1:deblock=1", 0);
        video->thread_count = 2;
        av_opt_set(video->priv_data, "profile", "high", 0);
        av_opt_set_double(video->priv_data, "crf", 18, 0);
      } else {
        av_opt_set(video->priv_data, "deadline", "realtime", 0);
        av_opt_set_int(video->priv_data, "cpu-used", 8, 0);
        av_opt_set_int(video->priv_data, "row-mt", 1, 0);
        av_opt_set_double(video->priv_data, "crf", 32, 0);
        video->bit_rate = 0;
      }
    }
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(video, codec, nullptr);
    if (rc < 0) return FailAv(std::string("cannot open the ") + codec->name + " encoder", rc);
    videoStream = avformat_new_stream(format, nullptr);
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;
    videoStream->sample_aspect_ratio = video->sample_aspect_ratio;
    avcodec_parameters_from_context(videoStream->codecpar, video);

    picture = av_frame_alloc();
    picture->format = video->pix_fmt;
    picture->width = video->width;
    picture->height = video->height;
    rc = av_frame_get_buffer(picture, 0);
    if (rc < 0) return FailAv("no memory for a picture", rc);
    scaler = std::make_unique<PictureScaler>(video->width, video->height, video->pix_fmt);
    return true;
  }

  bool OpenAudio(const Container& c) {
    const AVCodec* codec = nullptr;
    audio = NewEncoder(c.audio, codec);
    if (!audio) return false;
    // Opus runs at 48 kHz only; the others take the card's rate as it is.
    audio->sample_rate = std::strcmp(codec->name, "libopus") == 0 ? 48000 : static_cast<int>(settings.audioRate);
    av_channel_layout_default(&audio->ch_layout, 2);
    audio->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    if (std::strcmp(codec->name, "flac") == 0) audio->sample_fmt = AV_SAMPLE_FMT_S16;  // the card's samples exactly
    if (std::strcmp(codec->name, "aac") == 0) audio->bit_rate = 192000;
    if (std::strcmp(codec->name, "libopus") == 0) audio->bit_rate = 128000;
    audio->time_base = {1, audio->sample_rate};
    if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(audio, codec, nullptr);
    if (rc < 0) return FailAv(std::string("cannot open the ") + codec->name + " encoder", rc);
    audioStream = avformat_new_stream(format, nullptr);
    audioStream->time_base = audio->time_base;
    avcodec_parameters_from_context(audioStream->codecpar, audio);

    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    rc = swr_alloc_set_opts2(&resampler, &audio->ch_layout, audio->sample_fmt, audio->sample_rate, &stereo,
                             AV_SAMPLE_FMT_S16, static_cast<int>(settings.audioRate), 0, nullptr);
    if (rc >= 0) rc = swr_init(resampler);
    if (rc < 0) return FailAv("cannot convert the sound", rc);
    fifo = av_audio_fifo_alloc(audio->sample_fmt, 2, 8192);
    sound = av_frame_alloc();
    return fifo && sound;
  }

  bool Open(const std::string& to, const VideoSettings& s) {
    // The encoders' notes would fill the run's standard error; what goes
    // wrong comes back as an error.
    av_log_set_level(AV_LOG_ERROR);
    path = to;
    settings = s;
    const Container* c = ContainerFor(path);
    if (!c) return Fail(std::string("a video file ends in one of ") + kVideoExtensions);
    if (settings.lossless && !c->losslessVideo) return Fail("a lossless video is written as .mkv");
    int rc = avformat_alloc_output_context2(&format, nullptr, c->format, path.c_str());
    if (rc < 0) return FailAv("cannot make a " + std::string(c->format) + " file", rc);
    if (!OpenFile()) return false;
    packet = av_packet_alloc();
    if (c->video && !OpenVideo(*c)) return false;
    if (settings.audioRate && !OpenAudio(*c)) return false;
    AVDictionary* options = nullptr;
    if (std::strcmp(c->format, "mp4") == 0)
      av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    rc = avformat_write_header(format, &options);
    av_dict_free(&options);
    if (rc < 0) return FailAv("cannot write " + path, rc);
    headerWritten = true;
    return true;
  }

  // Sends frame (null: the end) and writes every packet that comes out.
  bool Encode(AVCodecContext* encoder, AVStream* stream, AVFrame* frame) {
    int rc = avcodec_send_frame(encoder, frame);
    if (rc < 0) return FailAv("cannot encode", rc);
    for (;;) {
      rc = avcodec_receive_packet(encoder, packet);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) return FailAv("cannot encode", rc);
      av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      rc = av_interleaved_write_frame(format, packet);
      if (rc >= 0 && format->pb->error < 0) rc = format->pb->error;
      if (rc < 0) return FailAv("cannot write " + path, rc);
    }
  }

  bool Show(const DiskmagPicture& frame) {
    const size_t count = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
    if (havePicture && frame.width == shown.width && frame.height == shown.height &&
        std::memcmp(frame.pixels, shown.pixels.data(), count * 4) == 0)
      return true;  // the same picture: the converted one stands
    int rc = av_frame_make_writable(picture);
    if (rc < 0) return FailAv("no memory for a picture", rc);
    PlanarPicture out{picture->width, picture->height, {}, {}};
    for (int i = 0; i < 4; ++i) {
      out.planes[i] = picture->data[i];
      out.strides[i] = picture->linesize[i];
    }
    if (!scaler->Scale(frame, out)) return Fail("cannot scale a picture of " + std::to_string(frame.width) + "x" +
                                                std::to_string(frame.height));
    shown.width = frame.width;
    shown.height = frame.height;
    shown.pixels.assign(frame.pixels, frame.pixels + count);
    havePicture = true;
    return true;
  }

  bool EncodePicture(int64_t pts) {
    picture->pts = pts;
    return Encode(video, videoStream, picture);
  }

  // At a chosen rate: every output frame due before `ticks` shows the
  // picture on screen until then.
  bool FramesBefore(uint64_t ticks) {
    while (static_cast<uint64_t>(nextFrame) * host::kPitHz < ticks * static_cast<uint64_t>(settings.fps)) {
      if (!EncodePicture(nextFrame++)) return false;
    }
    return true;
  }

  bool AddPicture(const DiskmagPicture& frame, uint64_t ticks) {
    if (!error.empty()) return false;
    if (!video) return true;
    if (settings.fps == 0) {
      lastPts = ticks;
      return Show(frame) && EncodePicture(static_cast<int64_t>(ticks));
    }
    // Before the first picture there is none to show: the first stands in.
    if (havePicture && !FramesBefore(ticks)) return false;
    return Show(frame);
  }

  bool SendSamples(int count) {
    sound->nb_samples = count;
    sound->format = audio->sample_fmt;
    sound->sample_rate = audio->sample_rate;
    av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
    int rc = av_frame_get_buffer(sound, 0);
    if (rc < 0) return FailAv("no memory for sound", rc);
    av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), count);
    sound->pts = samplesSent;
    samplesSent += count;
    bool ok = Encode(audio, audioStream, sound);
    av_frame_unref(sound);
    return ok;
  }

  // Converts count frames (none: what the resampler still holds) into the
  // queue and encodes every whole encoder frame in it.
  bool Convert(const int16_t* frames, int count) {
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(frames)};
    int room = swr_get_out_samples(resampler, count);
    if (room > 0) {
      uint8_t** out = nullptr;
      int rc = av_samples_alloc_array_and_samples(&out, nullptr, 2, room, audio->sample_fmt, 0);
      if (rc < 0) return FailAv("no memory for sound", rc);
      int made = swr_convert(resampler, out, room, frames ? in : nullptr, count);
      if (made > 0) av_audio_fifo_write(fifo, reinterpret_cast<void**>(out), made);
      av_freep(&out[0]);
      av_freep(&out);
      if (made < 0) return FailAv("cannot convert the sound", made);
    }
    const int size = audio->frame_size > 0 ? audio->frame_size : 1024;
    while (av_audio_fifo_size(fifo) >= size)
      if (!SendSamples(size)) return false;
    return true;
  }

  bool AddAudio(const int16_t* frames, size_t count) {
    if (!error.empty()) return false;
    if (!audio) return true;
    return Convert(frames, static_cast<int>(count));
  }

  bool Finish(uint64_t endTicks, const DiskmagPicture* last) {
    if (!headerWritten) return error.empty();
    if (video) {
      if (error.empty() && settings.fps > 0 && havePicture) FramesBefore(endTicks);
      if (error.empty() && settings.fps == 0 && last && (!havePicture || endTicks > lastPts))
        AddPicture(*last, endTicks);
      if (error.empty()) Encode(video, videoStream, nullptr);
    }
    if (error.empty() && audio) {
      Convert(nullptr, 0);
      int left = av_audio_fifo_size(fifo);
      if (left > 0 && !(audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) &&
          !(audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
        // The encoder takes whole frames only: silence fills the last.
        std::vector<int16_t> silence(static_cast<size_t>(audio->frame_size - left) * 2);
        Convert(silence.data(), audio->frame_size - left);
      } else if (left > 0) {
        SendSamples(left);
      }
      if (error.empty()) Encode(audio, audioStream, nullptr);
    }
    int rc = av_write_trailer(format);
    if (rc < 0) FailAv("cannot write " + path, rc);
    if (!CloseFile()) Fail("cannot write " + path + ": " + std::strerror(errno));
    headerWritten = false;
    return error.empty();
  }
};

// The module's calls: no exception leaves them (the C++ runtime on the
// other side is not this one); one that is thrown is the call's error.
Encoder& Of(DiskmagVideoEncoder* e) { return *reinterpret_cast<Encoder*>(e); }

template <typename Call>
int Guarded(DiskmagVideoEncoder* e, Call call) {
  try {
    return call(Of(e)) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    Of(e).error = "out of memory";
  } catch (const std::exception& failure) {
    Of(e).error = failure.what();
  } catch (...) {
    Of(e).error = "the video writer failed";
  }
  return 0;
}

DiskmagVideoEncoder* Create() noexcept {
  return reinterpret_cast<DiskmagVideoEncoder*>(new (std::nothrow) Encoder);
}

void Destroy(DiskmagVideoEncoder* e) noexcept { delete &Of(e); }

int OpenFile(DiskmagVideoEncoder* e, const char* path, const DiskmagVideoSettings* s) noexcept {
  return Guarded(e, [&](Encoder& encoder) {
    VideoSettings settings;
    settings.width = s->width;
    settings.height = s->height;
    settings.lossless = s->lossless != 0;
    settings.fps = s->fps;
    settings.audioRate = s->audioRate;
    return encoder.Open(path, settings);
  });
}

int AddPicture(DiskmagVideoEncoder* e, const DiskmagPicture* picture, uint64_t ticks) noexcept {
  return Guarded(e, [&](Encoder& encoder) { return encoder.AddPicture(*picture, ticks); });
}

int AddAudio(DiskmagVideoEncoder* e, const int16_t* frames, size_t count) noexcept {
  return Guarded(e, [&](Encoder& encoder) { return encoder.AddAudio(frames, count); });
}

int Finish(DiskmagVideoEncoder* e, uint64_t endTicks, const DiskmagPicture* last) noexcept {
  return Guarded(e, [&](Encoder& encoder) { return encoder.Finish(endTicks, last); });
}

const char* ErrorOf(const DiskmagVideoEncoder* e) noexcept {
  return reinterpret_cast<const Encoder*>(e)->error.c_str();
}

constexpr DiskmagVideoModule kModule = {Create, Destroy, OpenFile, AddPicture, AddAudio, Finish, ErrorOf};

}  // namespace

}  // namespace frontends

extern "C" __attribute__((visibility("default"))) const DiskmagVideoModule* diskmag_video_module(int interface) {
  return interface == frontends::kVideoEncoderInterface ? &frontends::kModule : nullptr;
}
