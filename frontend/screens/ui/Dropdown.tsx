// A single-choice drop-down.
import { IconChevronDown } from "@tabler/icons-react";
import { useEffect, useRef, useState, type JSX } from "react";
import "./ui.css";

export interface DropdownProps {
  initialValue: string;
  options: readonly string[];
  onSelect: (option: string) => void;
}

export function Dropdown({ initialValue, options, onSelect }: DropdownProps): JSX.Element {
  const [open, setOpen] = useState(false);
  const [value, setValue] = useState(initialValue);
  const root = useRef<HTMLDivElement>(null);

  // A press anywhere outside closes the list.
  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, []);

  const choose = (option: string) => {
    setValue(option);
    setOpen(false);
    onSelect(option);
  };

  return (
    <div className="dropdown" ref={root}>
      <button type="button" className="dropdown-button" onClick={() => setOpen((o) => !o)}>
        {value}
        <IconChevronDown size={16} stroke={2} />
      </button>
      {open && (
        <div className="dropdown-content">
          {options.map((option) => (
            <div key={option} className="dropdown-item" onClick={() => choose(option)}>
              {option}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
