// A windowed program that only carries the resources, for builds without the window toolkit.
int main() {
  return 0;
}
