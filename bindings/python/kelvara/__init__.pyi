# Types of kelvara's public functions.
from typing import List, overload

import numpy as np
import numpy.typing as npt
import pandas as pd

__version__: str
__all__: List[str]

@overload
def rolling_repeated_median(y: pd.Series, window: int, threads: int = ..., *, axis: int = ...,
                            progress: bool = ...) -> pd.Series: ...
@overload
def rolling_repeated_median(y: pd.DataFrame, window: int, threads: int = ..., *,
                            axis: int = ..., progress: bool = ...) -> pd.DataFrame: ...
@overload
def rolling_repeated_median(y: npt.ArrayLike, window: int, threads: int = ..., *,
                            axis: int = ..., progress: bool = ...) -> npt.NDArray[np.float64]: ...
def repeated_median(y: npt.ArrayLike) -> float: ...
