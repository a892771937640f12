#include "lib/image_save.h"

#include <memory>

#include "platform/replace_file.h"

namespace qb {

void save_image_with_dialog(NativeHost& host, std::vector<std::uint8_t> bytes, const std::string& suggested_name,
                            const Responder& responder) {
  platform::MainWindow* window = host.main_window();
  platform::SaveDialogRequest request{
      suggested_name, "이미지", {"jpg", "jpeg", "png"}, window ? window->native_handle() : nullptr};
  auto data = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
  host.show_save_dialog(request, [&host, data, responder](platform::SaveDialogResult result) {
    using Outcome = platform::SaveDialogResult::Outcome;
    if (result.outcome == Outcome::cancelled) return responder.resolve(false);
    if (result.outcome == Outcome::not_a_path) return responder.reject("URL is not a valid path");
    host.run_on_worker([&host, data, responder, path = std::move(result.path)] {
      std::optional<std::string> error = platform::write_file_replacing(path, *data);
      host.post_to_main([responder, error] {
        if (error)
          responder.reject(*error);
        else
          responder.resolve(true);
      });
    });
  });
}

}  // namespace qb
