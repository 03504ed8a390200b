#pragma once
// Shows an image scaled to the widget, its proportions kept, centred; empty shows nothing.
// The scaled copy is kept until the size or the image changes. GUI thread only.
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace viewer {

class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QPixmap scaled_;
};

} // namespace viewer
