/*
 * Equalises the histogram of an 8-bit grey or colour picture: grey goes straight to OpenCV
 * whatever the mode, while colour is split and either every channel is equalised or only the Y
 * channel of YCrCb, then put back together.
 */
#include "filters/Equalize.h"

#include "filters/FilterThreads.h"

#include <opencv2/imgproc.hpp>

#include <stdexcept>
#include <vector>

namespace quill {

void equalize(const cv::Mat& source, cv::Mat& target, const Equalization& settings)
{
    useProjectThreadCount();
    if (source.type() == CV_8UC1) {
        cv::equalizeHist(source, target);
        return;
    }
    if (source.type() != CV_8UC3)
        throw std::invalid_argument("Equalisation needs a grey or colour picture");
    target.create(source.size(), source.type());
    std::vector<cv::Mat> channels;
    if (settings.mode == EqualizeMode::PerChannel) {
        cv::split(source, channels);
        for (cv::Mat& channel : channels)
            cv::equalizeHist(channel, channel);
        cv::merge(channels, target);
        return;
    }
    // Y is channel 0 of YCrCb; Cr and Cb pass through unchanged, so only the brightness is spread.
    cv::Mat ycrcb;
    cv::cvtColor(source, ycrcb, cv::COLOR_BGR2YCrCb);
    cv::split(ycrcb, channels);
    cv::equalizeHist(channels[0], channels[0]);
    cv::merge(channels, ycrcb);
    cv::cvtColor(ycrcb, target, cv::COLOR_YCrCb2BGR);
}

} // namespace quill
