#error "kit/core draws nothing and opens no window: this belongs in kit/ui or kit/glfw"
