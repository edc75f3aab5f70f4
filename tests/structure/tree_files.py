"""A throw-away source tree for the checkers' own tests."""
import os


def write_tree(root, files):
    """Writes each relative path's text under root, making its folders."""
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
