/*
 * Wraps a movie of the decoder package in the plug-in's interface. Opening gives either the
 * decoder's error text or an object that owns the decoded movie, copies its opening facts once and
 * then hands out the sound track and the pictures from it.
 */
#include "qz-engine/src/movie_render/video_movie_source.hpp"

#include <utility>

#include "qz-video/src/movie.hpp"

namespace qz::engine::movie_render {
namespace {

class VideoOpenMovie final : public OpenMovie {
public:
    explicit VideoOpenMovie(video::Movie movie) : movie_(std::move(movie)) {
        // Read from the member, because the parameter has already been moved from.
        opening_.width = movie_.width;
        opening_.height = movie_.height;
        opening_.rate_numerator = movie_.rate_numerator;
        opening_.rate_denominator = movie_.rate_denominator;
        opening_.channels = movie_.channels;
        opening_.channel = movie_.channel;
        opening_.source_rate = movie_.source_rate;
        opening_.packs = movie_.packs;
    }

    const MovieOpening& opening() const override { return opening_; }

    std::optional<std::vector<MovieFrameSample>> take_audio() override {
        std::optional<std::vector<MovieFrameSample>> track = std::move(movie_.audio);
        // Moving from an optional leaves it engaged, so without this reset a second call would
        // return a moved-from track instead of none.
        movie_.audio.reset();
        return track;
    }

    MoviePictureStep next_rgba(std::vector<uint8_t>& rgba) override {
        auto step = video::next_picture(movie_);
        if (!step.ok()) return {MoviePictureStep::Kind::Failed, std::move(step).error()};
        const std::optional<video::PictureRef>& picture = step.value();
        // An empty optional and a null picture both mean the end; `rgba` is then left as it was.
        if (!picture || !*picture) return {MoviePictureStep::Kind::End, {}};
        video::frame_to_rgba(**picture, rgba);
        return {MoviePictureStep::Kind::Picture, {}};
    }

private:
    video::Movie movie_;
    MovieOpening opening_;
};

}  // namespace

MovieOpenResult VideoMovieSource::open(std::vector<uint8_t> bytes, uint8_t preferred_channel) {
    auto movie = video::movie_open(bytes, preferred_channel);
    if (!movie.ok()) return std::move(movie).error();
    return std::unique_ptr<OpenMovie>(std::make_unique<VideoOpenMovie>(std::move(movie).value()));
}

}  // namespace qz::engine::movie_render
